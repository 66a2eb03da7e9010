// The software renderer's conventions: y up, texture coordinates from the bottom, blending,
// clipping, re-uploads of written textures, and batches that must draw nothing.
#include "platform/render/software_renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "platform/assets/texture_2d.h"
#include "platform/render/render_test_support.h"

namespace kingdoms {
namespace {

using testing::PixelAt;
using testing::QuadMesh;

constexpr int kW = 64;
constexpr int kH = 32;

class SoftwareRendererTest : public ::testing::Test {
 protected:
  std::uint32_t At(int x, int yFromTop) const { return PixelAt(renderer.pixels(), renderer.width(), x, yFromTop); }
  void DrawOne(const VertexBuffer& mesh, const Texture2D* texture = nullptr, bool clipped = false, Rect clip = {}) {
    renderer.BeginFrame(kW, kH, Color::Black());
    renderer.Draw({mesh.vertices(), mesh.indices(), texture, clipped, clip});
    renderer.EndFrame();
  }
  SoftwareRenderer renderer;
};

TEST_F(SoftwareRendererTest, ScreenYPointsUp) {
  DrawOne(QuadMesh({0, 0, kW, 8}, {255, 0, 0, 255}));  // the bottom 8 rows
  ASSERT_EQ(renderer.width(), kW);
  EXPECT_EQ(At(10, kH - 1), 0xFF0000FFu);
  EXPECT_EQ(At(10, kH - 8), 0xFF0000FFu);
  EXPECT_EQ(At(10, kH - 9), 0x000000FFu);
  EXPECT_EQ(At(10, 0), 0x000000FFu);
}

// A 2 × 2 picture, rows from the top: red, green / blue, white. Texture coordinate (0, 0) is its
// bottom-left (blue).
TEST_F(SoftwareRendererTest, TextureCoordinatesStartAtTheBottomLeft) {
  auto texture = Texture2D::Create("quarters", 2, 2);
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(texture->WriteRegion(0, 0, 2, 2, rgba).ok());
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), texture.get());
  EXPECT_EQ(At(1, 1), 0xFF0000FFu);
  EXPECT_EQ(At(kW - 2, 1), 0x00FF00FFu);
  EXPECT_EQ(At(1, kH - 2), 0x0000FFFFu);
  EXPECT_EQ(At(kW - 2, kH - 2), 0xFFFFFFFFu);
  // Vertex colours tint the texture.
  DrawOne(QuadMesh({0, 0, kW, kH}, {255, 0, 0, 255}), texture.get());
  EXPECT_EQ(At(kW - 2, kH - 2), 0xFF0000FFu);
}

TEST_F(SoftwareRendererTest, AlphaBlendsSourceOver) {
  renderer.BeginFrame(kW, kH, {0, 0, 1, 1});
  const VertexBuffer mesh = QuadMesh({0, 0, kW, kH}, {255, 255, 255, 128});
  renderer.Draw({mesh.vertices(), mesh.indices(), nullptr, false, {}});
  renderer.EndFrame();
  const std::uint32_t p = At(5, 5);
  EXPECT_NEAR(int(p >> 24), 128, 2);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 255, 1);
}

// Coordinates outside the picture take its edge (SDL alone would drop the whole batch).
TEST_F(SoftwareRendererTest, TextureCoordinatesOutsideThePictureTakeItsEdge) {
  auto texture = Texture2D::Create("red", 1, 1);
  ASSERT_TRUE(texture->WriteRegion(0, 0, 1, 1, std::vector<std::uint8_t>{255, 0, 0, 255}).ok());
  VertexBuffer mesh = QuadMesh({0, 0, kW, kH}, Color32::White());
  UIVertex far = mesh.Get(1);
  far.uv0 = {5, 7};
  mesh.Set(1, far);
  UIVertex broken = mesh.Get(3);
  broken.uv0 = {std::numeric_limits<float>::quiet_NaN(), -3};
  mesh.Set(3, broken);
  DrawOne(mesh, texture.get());
  EXPECT_EQ(At(kW / 2, kH / 2), 0xFF0000FFu);
}

TEST_F(SoftwareRendererTest, ClipRectanglesCountFromTheBottomLeft) {
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), nullptr, true, {10, 4, 20, 6});
  EXPECT_EQ(At(10, kH - 5), 0xFFFFFFFFu);  // x 10, y 4 from the bottom
  EXPECT_EQ(At(29, kH - 10), 0xFFFFFFFFu);
  EXPECT_EQ(At(9, kH - 5), 0x000000FFu);
  EXPECT_EQ(At(30, kH - 5), 0x000000FFu);
  EXPECT_EQ(At(10, kH - 11), 0x000000FFu);
  // Textured batches clip alike; colours are interpolated at the cut.
  auto texture = Texture2D::Create("white", 1, 1);
  ASSERT_TRUE(texture->WriteRegion(0, 0, 1, 1, std::vector<std::uint8_t>(4, 255)).ok());
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), texture.get(), true, {10, 4, 20, 6});
  EXPECT_EQ(At(10, kH - 5), 0xFFFFFFFFu);
  EXPECT_EQ(At(9, kH - 5), 0x000000FFu);
  // An empty clip rectangle draws nothing (SDL alone would read it as "no clipping").
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), nullptr, true, {10, 4, 0, 6});
  EXPECT_EQ(At(20, kH - 5), 0x000000FFu);
}

TEST_F(SoftwareRendererTest, WrittenTexturesAreUploadedAgain) {
  auto texture = Texture2D::Create("atlas", 1, 1);
  const std::vector<std::uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255};
  ASSERT_TRUE(texture->WriteRegion(0, 0, 1, 1, red).ok());
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), texture.get());
  EXPECT_EQ(At(3, 3), 0xFF0000FFu);
  ASSERT_TRUE(texture->WriteRegion(0, 0, 1, 1, green).ok());
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), texture.get());
  EXPECT_EQ(At(3, 3), 0x00FF00FFu);
  texture.reset();  // a destroyed texture is dropped from the cache; a new one draws
  auto other = Texture2D::Create("other", 1, 1);
  ASSERT_TRUE(other->WriteRegion(0, 0, 1, 1, red).ok());
  DrawOne(QuadMesh({0, 0, kW, kH}, Color32::White()), other.get());
  EXPECT_EQ(At(3, 3), 0xFF0000FFu);
}

TEST_F(SoftwareRendererTest, BatchesWithBadIndicesDrawNothing) {
  VertexBuffer mesh = QuadMesh({0, 0, kW, kH}, Color32::White());
  mesh.AddTriangle(0, 1, 99);
  DrawOne(mesh);
  EXPECT_EQ(At(5, 5), 0x000000FFu);
}

// 20,000 quads: 80,000 vertices, more than 16-bit indices can name; all of them are drawn.
TEST_F(SoftwareRendererTest, MeshesPastSixtyFiveThousandVerticesDrawWhole) {
  VertexBuffer mesh;
  for (int i = 0; i < 20000; ++i) {
    const float x = float(i % kW), y = float((i / kW) % kH);
    const VertexBuffer one = QuadMesh({x, y, 1, 1}, {255, 255, 255, 255});
    std::array<UIVertex, 4> quad{one.Get(0), one.Get(1), one.Get(2), one.Get(3)};
    if (i < 20000 - kW * kH) quad[0].color = quad[1].color = quad[2].color = quad[3].color = {0, 0, 0, 0};
    mesh.AddQuad(quad);
  }
  ASSERT_GT(mesh.vertexCount(), 65535);
  DrawOne(mesh);
  // The last kW × kH quads (beyond index 16,383 of the vertices) cover every pixel in white.
  EXPECT_EQ(At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(At(kW - 1, kH - 1), 0xFFFFFFFFu);
}

TEST_F(SoftwareRendererTest, WritesThePictureAsPng) {
  EXPECT_FALSE(renderer.WritePng("/nonexistent/x.png").ok());  // no frame yet
  DrawOne(QuadMesh({0, 0, kW, 8}, {255, 0, 0, 255}));
  const std::string path = (std::filesystem::temp_directory_path() / "kingdoms_render_test.png").string();
  ASSERT_TRUE(renderer.WritePng(path).ok());
  int w = 0, h = 0;
  const auto read = testing::ReadPng(path, w, h);
  std::filesystem::remove(path);
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(read, renderer.pixels());
  EXPECT_FALSE(renderer.WritePng("/nonexistent/folder/x.png").ok());
}

}  // namespace
}  // namespace kingdoms
