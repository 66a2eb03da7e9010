// Laying out a 2,000-character paragraph of mixed Chinese and Latin text and building its mesh,
// against FreeType alone rendering and measuring the same glyphs into a bitmap.
//
// "baseline": for every character, FreeType loads and renders the glyph at 20 pixels, adds the
// pair kerning, and copies the coverage into a 1024-pixel-wide bitmap, wrapping the pen at the
// edge: the glyph work any layout must do at least once.
// "Warm/ours": TextLayout::Populate with the font's atlas already holding the glyphs (every frame
// a text's mesh is rebuilt), then the quads copied into a VertexBuffer as a text component does.
// "Cold/ours": the same with a new font each time (FreeType opened, every glyph rendered and
// packed into a new atlas).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <vector>

#include "bench/bench_ratio.h"
#include "platform/text/dynamic_font.h"
#include "platform/text/text_layout.h"
#include "platform/text/utf8.h"

namespace kingdoms {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int kPixelSize = 20;
constexpr int kBitmapWidth = 1024;

const std::vector<std::uint8_t>& FontBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(kFontPath, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

const std::string& Paragraph() {
  static const std::string text = [] {
    const std::u32string piece =
        U"三国演义是中国古典四大名著之一，讲述东汉末年到西晋初年之间近百年的历史风云。The Romance of the Three "
        U"Kingdoms tells of the end of the Han dynasty and the wars of Wei, Shu and Wu. 天下大势，分久必合，合久必分。";
    std::u32string all;
    while (all.size() < 2000) all += piece;
    all.resize(2000);
    return EncodeUtf8(all);
  }();
  return text;
}

TextSettings ParagraphSettings(std::shared_ptr<FontSource> font) {
  TextSettings s;
  s.font = std::move(font);
  s.fontSize = kPixelSize;
  s.extents = {kBitmapWidth, 0};
  s.verticalOverflow = VerticalWrapMode::Overflow;
  return s;
}

std::shared_ptr<DynamicFont> OpenFont() {
  return DynamicFont::Open("bench", SharedBytes::FromVector(FontBytes())).value();
}

void BuildMesh(TextLayout& layout, VertexBuffer& mesh) {
  mesh.Clear();
  const auto v = layout.vertices();
  for (std::size_t i = 0; i + 4 < v.size(); i += 4) {
    const std::array<UIVertex, 4> quad{v[i], v[i + 1], v[i + 2], v[i + 3]};
    mesh.AddQuad(quad);
  }
}

void Paragraph2000Warm_ours(benchmark::State& state) {
  auto font = OpenFont();
  const TextSettings s = ParagraphSettings(font);
  TextLayout layout;
  VertexBuffer mesh;
  layout.Populate(Paragraph(), s);  // fills the atlas
  for (auto _ : state) {
    layout.Populate(Paragraph(), s);
    BuildMesh(layout, mesh);
    benchmark::DoNotOptimize(mesh.vertexCount());
  }
}

void Paragraph2000Cold_ours(benchmark::State& state) {
  TextLayout layout;
  VertexBuffer mesh;
  for (auto _ : state) {
    auto font = OpenFont();
    layout.Populate(Paragraph(), ParagraphSettings(font));
    BuildMesh(layout, mesh);
    benchmark::DoNotOptimize(mesh.vertexCount());
  }
}

void FreeTypeParagraph(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Memory_Face(library, FontBytes().data(), static_cast<FT_Long>(FontBytes().size()), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  const std::u32string text = DecodeUtf8(Paragraph());
  const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
  std::vector<std::uint8_t> bitmap(std::size_t(kBitmapWidth) * std::size_t(lineHeight) * 120);
  const int rows = static_cast<int>(bitmap.size() / kBitmapWidth);
  for (auto _ : state) {
    int penX = 0, baseline = lineHeight;
    FT_UInt previous = 0;
    for (char32_t c : text) {
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (previous != 0 && FT_HAS_KERNING(face)) {
        FT_Vector delta;
        FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
        penX += static_cast<int>(delta.x >> 6);
      }
      FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
      const FT_GlyphSlot g = face->glyph;
      const int advance = static_cast<int>(g->advance.x >> 6);
      if (penX + advance > kBitmapWidth) {
        penX = 0;
        baseline += lineHeight;
      }
      for (unsigned y = 0; y < g->bitmap.rows; ++y) {
        const int row = baseline - g->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= rows) continue;
        for (unsigned x = 0; x < g->bitmap.width; ++x) {
          const int column = penX + g->bitmap_left + static_cast<int>(x);
          if (column >= 0 && column < kBitmapWidth) {
            bitmap[std::size_t(row) * kBitmapWidth + std::size_t(column)] |= g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x];
          }
        }
      }
      penX += advance;
      previous = index;
    }
    benchmark::DoNotOptimize(bitmap.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(Paragraph2000Warm_ours)->Name("Paragraph2000Warm/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeParagraph)->Name("Paragraph2000Warm/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Paragraph2000Cold_ours)->Name("Paragraph2000Cold/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeParagraph)->Name("Paragraph2000Cold/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) { return kingdoms::bench::RunWithRatios(argc, argv); }
