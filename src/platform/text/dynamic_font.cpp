/*
 * Turns font bytes into glyph pictures through FreeType and packs them into one atlas shared by
 * all sizes and styles. Glyph looks in the cache first; on a miss Render loads, styles and
 * rasterizes the outline, and Place packs the result, clearing atlas and cache together when there
 * is no room. The FreeType face holds one current size, shared by Render, Kerning and Line, so
 * each goes through SelectSize before reading scaled values.
 */
#include "platform/text/dynamic_font.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "platform/assets/font.h"

namespace kingdoms {
namespace {

// The hollow box drawn for missing glyphs of fonts without their own picture and for quad tags.
constexpr int kFrameSide = 16;

// Code point in the high 32 bits, size from bit 8, style in the low bits: 'A' (0x41) at 20 in bold
// gives 0x4100001401. Sizes are clamped before they get here, so the fields do not overlap.
std::uint64_t GlyphKey(char32_t c, int pixelSize, FontStyle style) {
  return (std::uint64_t{c} << 32) | (std::uint64_t(pixelSize) << 8) | std::uint64_t(static_cast<int>(style));
}

// FreeType measures are in 26.6 fixed point, 64 units to a pixel: 96 becomes 1.5.
float FromFixed(FT_Pos v) { return static_cast<float>(v) / 64.0f; }

struct DynamicFontAttachment : Font::Attachment {
  std::shared_ptr<DynamicFont> font;
};

}  // namespace

// Owns the library and its face. The face goes first, because closing the library would also
// destroy it; the null checks cover an Open that stopped halfway.
struct DynamicFont::FreeTypeState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeState() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Result<std::shared_ptr<DynamicFont>> DynamicFont::Open(std::string name, SharedBytes bytes) {
  auto state = std::make_unique<FreeTypeState>();
  if (FT_Init_FreeType(&state->library) != 0) return Status::Error("the font engine did not start");
  if (bytes.empty() || FT_New_Memory_Face(state->library, bytes.bytes().data(), static_cast<FT_Long>(bytes.size()), 0,
                                          &state->face) != 0) {
    return Status::Error("font '" + name + "' cannot be read");
  }
  if (!FT_IS_SCALABLE(state->face)) return Status::Error("font '" + name + "' has no outlines");
  FT_Select_Charmap(state->face, FT_ENCODING_UNICODE);
  return std::shared_ptr<DynamicFont>(new DynamicFont(std::move(name), std::move(bytes), std::move(state)));
}

Result<std::shared_ptr<DynamicFont>> DynamicFont::Of(const Font& font) {
  // The attachment made by an earlier call is reused; a failed open attaches nothing, so the next
  // call tries again.
  if (auto* kept = dynamic_cast<DynamicFontAttachment*>(font.attachment())) return kept->font;
  auto opened = Open(font.name(), font.sharedBytes());
  if (!opened.ok()) return opened.status();
  auto attachment = std::make_unique<DynamicFontAttachment>();
  attachment->font = opened.value();
  font.SetAttachment(std::move(attachment));
  return opened;
}

// FreeType reads a memory face from the caller's buffer without copying it. bytes_ is declared
// before ft_ and so is destroyed after it, which keeps the buffer alive as long as the face. The
// atlas title uses name_ because the parameter has been moved from.
DynamicFont::DynamicFont(std::string name, SharedBytes bytes, std::unique_ptr<FreeTypeState> state)
    : name_(std::move(name)), bytes_(std::move(bytes)), ft_(std::move(state)), atlas_("Font Texture " + name_) {
  AddFrameBox();
}

DynamicFont::~DynamicFont() = default;

void DynamicFont::AddFrameBox() {
  std::vector<std::uint8_t> frame(kFrameSide * kFrameSide, 0);
  for (int i = 0; i < kFrameSide; ++i) {
    frame[i] = frame[(kFrameSide - 1) * kFrameSide + i] = 255;
    frame[i * kFrameSide] = frame[i * kFrameSide + kFrameSide - 1] = 255;
  }
  bool grew = false;
  // The place is kept apart from the glyph cache, since both framed glyphs and quad tags use it.
  // It has to be packed again after every clear.
  frameBox_ = atlas_.Add(kFrameSide, kFrameSide, frame, grew).value_or(AtlasPlace{});
}

bool DynamicFont::hasKerning() const { return FT_HAS_KERNING(ft_->face); }

bool DynamicFont::SelectSize(int pixelSize) {
  // selectedSize_ starts at 0 and callers pass at least 1, so the first call does reach FreeType.
  // A failed call leaves the remembered size unchanged.
  if (pixelSize == selectedSize_) return true;
  if (FT_Set_Pixel_Sizes(ft_->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
  selectedSize_ = pixelSize;
  return true;
}

std::optional<AtlasPlace> DynamicFont::Place(int width, int height, std::span<const std::uint8_t> coverage) {
  bool grew = false;
  std::optional<AtlasPlace> place = atlas_.Add(width, height, coverage, grew);
  if (!place) {
    atlas_.Clear();
    // Cached places point into the erased pictures, so they must go with them. The frame box is
    // packed before the new glyph because framed glyphs depend on it.
    glyphs_.clear();
    AddFrameBox();
    place = atlas_.Add(width, height, coverage, grew);
    grew = true;
  }
  // Listeners run here, before the glyph being rendered has entered the cache. After a clear the
  // event is raised even if the second attempt to pack failed.
  if (grew) TextureRearranged();
  return place;
}

DynamicFont::CachedGlyph DynamicFont::Render(char32_t c, int pixelSize, FontStyle style) {
  CachedGlyph glyph{};
  FT_Face face = ft_->face;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  glyph.found = index != 0;
  // Embedded bitmaps are skipped so that there is an outline to embolden or slant. Index 0, for a
  // code point the font lacks, loads the font's missing-glyph picture.
  const bool loaded = SelectSize(pixelSize) && FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0;
  if (loaded) {
    if (IsBold(style)) FT_GlyphSlot_Embolden(face->glyph);
    if (IsItalic(style)) FT_GlyphSlot_Oblique(face->glyph);
  }
  if (loaded && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.advance = FromFixed(face->glyph->advance.x);
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    if (width > 0 && rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::vector<std::uint8_t> coverage(std::size_t(width) * std::size_t(rows));
      for (int y = 0; y < rows; ++y) {
        // Rows are copied top first and without padding. With a negative pitch the rows lie in
        // memory bottom first, so for 3 rows the top one is read from memory row 2.
        const unsigned char* row = bitmap.pitch >= 0 ? bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch
                                                     : bitmap.buffer + std::ptrdiff_t(rows - 1 - y) * -bitmap.pitch;
        std::copy_n(row, width, coverage.data() + std::size_t(y) * std::size_t(width));
      }
      const float left = static_cast<float>(face->glyph->bitmap_left);
      const float top = static_cast<float>(face->glyph->bitmap_top);
      // If packing fails the glyph keeps its advance but has an empty box.
      if (auto place = Place(width, rows, coverage)) {
        glyph.place = *place;
        glyph.minX = left;
        glyph.maxX = left + static_cast<float>(width);
        glyph.maxY = top;
        glyph.minY = top - static_cast<float>(rows);
      }
      return glyph;
    }
    if (glyph.found) return glyph;  // a blank: an advance without a picture
  }
  // The font's missing-glyph picture is empty (or the glyph did not load): a hollow box of
  // about the size of a capital letter.
  const LineMetrics line = Line(pixelSize);
  // An ascent of 20 gives a side of 14, minX 1, maxX 1 + 8 = 9 and an advance of 10, which leaves
  // the same margin on both sides.
  const float side = std::max(1.0f, std::round(line.ascent * 0.7f));
  glyph.framed = true;
  glyph.minX = std::round(side * 0.1f);
  glyph.maxX = glyph.minX + std::round(side * 0.6f);
  glyph.minY = 0;
  glyph.maxY = side;
  glyph.advance = glyph.maxX + glyph.minX;
  return glyph;
}

bool DynamicFont::Glyph(char32_t c, int pixelSize, FontStyle style, GlyphBox& out) {
  // Clamping before the key is built lets 100000 and 512 share one cache entry.
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const std::uint64_t key = GlyphKey(c, pixelSize, style);
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) {
    // Render may clear the atlas and the cache; the new glyph then belongs to the new atlas.
    CachedGlyph rendered = Render(c, pixelSize, style);
    it = glyphs_.emplace(key, rendered).first;
  }
  const CachedGlyph& g = it->second;
  out.minX = g.minX;
  out.maxX = g.maxX;
  out.minY = g.minY;
  out.maxY = g.maxY;
  out.advance = g.advance;
  // Coordinates are worked out on each call from the stored place, so cached glyphs stay usable
  // after the atlas grows. Framed glyphs use the current frameBox_ rather than a place of their
  // own.
  out.uv = atlas_.Uv(g.framed ? frameBox_ : g.place);
  return g.found;
}

void DynamicFont::FrameBoxUv(std::array<Vector2, 4>& uv) { uv = atlas_.Uv(frameBox_); }

float DynamicFont::Kerning(char32_t left, char32_t right, int pixelSize) {
  FT_Face face = ft_->face;
  if (!FT_HAS_KERNING(face)) return 0;
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  // Kerning is scaled to the face's current size, which an earlier call may have left at another
  // value.
  if (!SelectSize(pixelSize)) return 0;
  FT_Vector delta{};
  if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                     &delta) != 0) {
    return 0;
  }
  return FromFixed(delta.x);
}

LineMetrics DynamicFont::Line(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  if (!SelectSize(pixelSize)) return {static_cast<float>(pixelSize), 0, 0};
  const FT_Size_Metrics& m = ft_->face->size->metrics;
  LineMetrics line;
  line.ascent = FromFixed(m.ascender);
  line.descent = FromFixed(m.descender);
  // The descender is negative: ascent 19, descent -5 and height 28 leave a gap of 4. A height
  // smaller than the two together gives 0.
  line.lineGap = std::max(0.0f, FromFixed(m.height) - (line.ascent - line.descent));
  return line;
}

}  // namespace kingdoms
