/*
 * Gives renderer tests a quad builder, picture reading and comparison, and a fixed text scene to
 * draw. DrawTextScene sends the same panel, boxes and texts to whichever renderer it is given, so
 * the resulting pixels can be compared with a stored picture through ReadPng and Compare.
 * Positions are screen pixels with y up.
 */
#include "platform/render/render_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/assets/texture_2d.h"
#include "platform/text/text_layout.h"
#include "platform/text/text_test_fonts.h"

namespace kingdoms::testing {

VertexBuffer QuadMesh(Rect r, Color32 color) {
  VertexBuffer mesh;
  std::array<UIVertex, 4> quad;
  // Corners run top-left, top-right, bottom-right, bottom-left, and uv follows the same order.
  // Rect {8, 8, 464, 110} gives (8, 118), (472, 118), (472, 8), (8, 8).
  const Vector2 corners[4] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}, {r.x, r.y}};
  const Vector2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    quad[std::size_t(i)].position = {corners[i].x, corners[i].y, 0};
    quad[std::size_t(i)].uv0 = uv[i];
    quad[std::size_t(i)].color = color;
  }
  mesh.AddQuad(quad);
  return mesh;
}

// Packs a pixel as 0xRRGGBBAA, so opaque red reads 0xff0000ff. Rows are tightly packed: with width
// 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. The coordinates are not checked against
// the buffer.
std::uint32_t PixelAt(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
  return (std::uint32_t{rgba[at]} << 24) | (std::uint32_t{rgba[at + 1]} << 16) | (std::uint32_t{rgba[at + 2]} << 8) |
         rgba[at + 3];
}

PictureDifference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tolerance) {
  PictureDifference d;
  // Pictures of different sizes cannot be matched pixel by pixel, so every pixel of the larger one
  // counts as wrong.
  if (a.size() != b.size()) {
    d.largest = 255;
    d.pixelsOver = static_cast<int>(std::max(a.size(), b.size()) / 4);
    return d;
  }
  for (std::size_t p = 0; p < a.size(); p += 4) {
    int worst = 0;
    // A pixel is judged by its worst channel, not by a sum. With tolerance 2, channel differences
    // of 1, 0, 3, 0 give 3 and count the pixel once; a difference of exactly 2 passes.
    for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[p + c]) - int(b[p + c])));
    d.largest = std::max(d.largest, worst);
    if (worst > tolerance) ++d.pixelsOver;
  }
  return d;
}

std::vector<std::uint8_t> ReadPng(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto picture = Texture2D::Decode(path, bytes);
  // A missing file reads as no bytes and ends here too if they do not decode. Width and height are
  // then left as the caller had them.
  if (!picture.ok()) return {};
  const Texture2D& decoded = **picture;
  width = decoded.width();
  height = decoded.height();
  // The pixels are copied because the decoded texture is destroyed on return.
  return {decoded.pixels().begin(), decoded.pixels().end()};
}

namespace {

// One text of the scene. The rows below name only the leading fields they need, and the rest keep
// these defaults.
struct SceneText {
  const char* text;
  Rect box;  // screen pixels, bottom-left origin
  int size;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
  VerticalWrapMode vertical = VerticalWrapMode::Truncate;
  Color color = Color::White();
};

void DrawFrame(Renderer& renderer, Rect r, Color32 color) {
  // Four thin bars around the box.
  const Rect bars[4] = {{r.x, r.y, r.width, 1}, {r.x, r.y + r.height - 1, r.width, 1}, {r.x, r.y, 1, r.height},
                        {r.x + r.width - 1, r.y, 1, r.height}};
  // The bars overlap at the corners, so each corner pixel is covered twice, which can show with a
  // translucent colour.
  for (const Rect& bar : bars) {
    const VertexBuffer mesh = QuadMesh(bar, color);
    renderer.Draw({mesh.vertices(), mesh.indices(), nullptr, false, {}});
  }
}

}  // namespace

void DrawTextScene(Renderer& renderer) {
  // Opened on the first call and shared by later ones.
  static const auto font = OpenFontFile(kChineseFontPath);
  const SceneText texts[] = {
      {"三国 Three Kingdoms", {16, 270, 448, 40}, 28, TextAnchor::MiddleCenter, HorizontalWrapMode::Wrap,
       VerticalWrapMode::Truncate, {1, 0.84f, 0.3f, 1}},
      {"天下大势，分久必合，合久必分。The empire, long divided, must unite; long united, must divide.",
       {16, 130, 216, 128}, 16},
      {"<color=#ff6060>红色</color> <color=lime>green</color> <b>粗体 bold</b> <i>斜体 italic</i> "
       "<size=24>大</size>小 图标<quad name=icon size=20 width=1.2/>后",
       {248, 130, 216, 128}, 16},
      {"这一段文字太长了，放不进两行的框里，后面的部分被截掉。This text is cut after two lines.", {16, 60, 216, 50}, 16},
      {"右对齐 right", {248, 86, 216, 24}, 16, TextAnchor::MiddleRight},
      {"居中 centre", {248, 60, 216, 24}, 16, TextAnchor::MiddleCenter, HorizontalWrapMode::Wrap,
       VerticalWrapMode::Truncate, {0.6f, 0.8f, 1, 1}},
      {"半透明 translucent", {16, 16, 448, 30}, 20, TextAnchor::LowerLeft, HorizontalWrapMode::Wrap,
       VerticalWrapMode::Truncate, {1, 1, 1, 0.5f}},
  };
  // A translucent panel behind the lower half.
  const VertexBuffer panel = QuadMesh({8, 8, 464, 110}, {60, 90, 160, 160});
  // Drawn first, so the boxes and texts that follow lie over it.
  renderer.Draw({panel.vertices(), panel.indices(), nullptr, false, {}});
  TextLayout layout;
  for (const SceneText& t : texts) {
    DrawFrame(renderer, t.box, {255, 255, 255, 60});
    TextSettings s;
    s.font = font;
    s.fontSize = t.size;
    s.extents = {t.box.width, t.box.height};
    s.pivot = {0, 0};
    s.alignment = t.alignment;
    s.horizontalOverflow = t.horizontal;
    s.verticalOverflow = t.vertical;
    s.color = t.color;
    layout.Populate(t.text, s);
    VertexBuffer mesh;
    const auto v = layout.vertices();
    for (std::size_t i = 0; i + 4 < v.size(); i += 4) {
      std::array<UIVertex, 4> quad{v[i], v[i + 1], v[i + 2], v[i + 3]};
      // With pivot {0, 0} the layout's positions count from the box's bottom-left corner, so
      // adding that corner moves them to the screen.
      for (UIVertex& corner : quad) corner.position += Vector3{t.box.x, t.box.y, 0};
      mesh.AddQuad(quad);
    }
    // Clipping is off, so what is cut comes from the layout's own overflow modes, and glyphs that
    // run past a box stay visible in the picture.
    renderer.Draw({mesh.vertices(), mesh.indices(), font->texture(), false, {}});
  }
}

}  // namespace kingdoms::testing
