// Graphics and their meshes: images simple and sliced, raw images, mesh effects, the canvas
// renderer slot, rebuilds requested during a build, and meshes past 16-bit vertex counts.
#include "platform/ui/graphic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/assets/asset_test_files.h"
#include "platform/assets/sprite_atlas.h"
#include "platform/assets/texture_2d.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/image.h"
#include "platform/ui/letter_spacing.h"
#include "platform/ui/mirror_effect.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// A decode that fails yields a null pointer instead of an error, so a test sees it as a missing
// texture.
std::unique_ptr<Texture2D> MakeTexture(int w, int h) {
  const auto png = testing::MakePng(w, h);
  return Texture2D::Decode("tex", png).value_or(nullptr);
}

// Records what a build sees and can ask for another build from inside it.
class ProbeGraphic : public Graphic {
 public:
  // How many more builds mark this graphic dirty again from inside OnPopulateMesh; each build uses
  // up one.
  int remarkDuringBuild = 0;
  // Marked dirty by every build of this graphic while set.
  Graphic* other = nullptr;

 protected:
  void OnPopulateMesh(VertexBuffer& buffer) override {
    Graphic::OnPopulateMesh(buffer);
    if (remarkDuringBuild > 0) {
      --remarkDuringBuild;
      SetVerticesDirty();
    }
    if (other != nullptr) other->SetVerticesDirty();
  }
};

class GraphicTest : public UiTest {
 protected:
  std::unique_ptr<Texture2D> texture = MakeTexture(16, 8);
};

TEST_F(GraphicTest, SimpleImageMapsTheAtlasRectangleWithYFromTheBottom) {
  Sprite sprite("s", texture.get(), Rect{4, 2, 8, 4});  // x from the left, y from the top
  auto* image = Box("I", root, {0, 0, 80, 40})->AddComponent<Image>();
  image->set_sprite(&sprite);
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  const auto& v = renderer.batches[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  // Vertices run top-left, top-right, bottom-right, bottom-left, so 3 is the low corner and 1 the
  // high one. The sprite's y is 2 from the top and its height 4 in a texture 8 high: the bottom
  // edge is (8 - 2 - 4) / 8 = 2/8 and the top edge (8 - 2) / 8 = 6/8.
  EXPECT_EQ(v[3].uv0, Vector2(4.0f / 16, 2.0f / 8));  // bottom-left: rows 2..6 from the top
  EXPECT_EQ(v[1].uv0, Vector2(12.0f / 16, 6.0f / 8));
  EXPECT_EQ(renderer.batches[0].texture, texture.get());
  EXPECT_EQ(image->preferredWidth(), 8);
}

TEST_F(GraphicTest, SlicedImageKeepsItsBordersAndShrinksThemWhenTheRectangleIsSmall) {
  // The border is left 4, bottom 2, right 4, top 2, in pixels.
  Sprite sprite("s", texture.get(), Rect{0, 0, 16, 8}, Vector4(4, 2, 4, 2));
  auto* image = Box("I", root, {0, 0, 100, 50})->AddComponent<Image>();
  image->set_sprite(&sprite);
  image->set_type(ImageType::Sliced);
  Frame();
  const auto& v = renderer.batches.at(0).vertices;
  ASSERT_EQ(v.size(), 36u) << "nine quads";
  // The bottom-left corner quad is 4 × 2 units and samples 4 × 2 texels.
  EXPECT_EQ(v[1].position, Vector3(4, 2, 0));
  // Quads are added row by row from the bottom, so quad 8 is the top-right one and its vertex 1
  // the outer corner.
  EXPECT_EQ(v[1].uv0, Vector2(4.0f / 16, 2.0f / 8));
  // The top-right corner quad ends at the rectangle's corner.
  EXPECT_EQ(v[8 * 4 + 1].position, Vector3(100, 50, 0));

  // The side borders need 4 + 4 = 8 but only 4 is there, so each is scaled by 4/8 to 2. The middle
  // column then runs from 2 to 4 - 2 = 2, has no width and is skipped, which leaves 6 quads of 4
  // vertices. The height of 50 still holds all three rows.
  RectOf(image->gameObject())->set_sizeDelta({4, 50});  // narrower than both side borders
  Frame();
  const auto& narrow = renderer.batches.at(0).vertices;
  ASSERT_EQ(narrow.size(), 24u) << "two columns by three rows: the empty middle column is left out";
  EXPECT_EQ(narrow[1].position.x, 2);
}

TEST_F(GraphicTest, ImageWithoutSpriteAndRawImageWithUvRectangle) {
  auto* plain = Box("Plain", root, {0, 0, 10, 10})->AddComponent<Image>();
  plain->set_color({1, 0, 0, 0.5f});
  auto* raw = Box("Raw", root, {0, 0, 10, 10})->AddComponent<RawImage>();
  raw->SetTexture(MakeTexture(4, 4));
  raw->set_uvRect({0.5f, 0, 0.5f, 0.25f});
  Frame();
  ASSERT_EQ(renderer.batches.size(), 2u);
  EXPECT_EQ(renderer.batches[0].texture, nullptr);
  // The alpha of 0.5 is 127.5 on the byte scale and is expected to round up to 128.
  EXPECT_EQ(renderer.batches[0].vertices[0].color, (Color32{255, 0, 0, 128}));
  EXPECT_EQ(renderer.batches[1].texture, raw->texture());
  // The UV rectangle starts at (0.5, 0) and measures 0.5 × 0.25, so its high corner is (1, 0.25).
  // Here y counts from the bottom, unlike a sprite's rectangle.
  EXPECT_EQ(renderer.batches[1].vertices[3].uv0, Vector2(0.5f, 0));
  EXPECT_EQ(renderer.batches[1].vertices[1].uv0, Vector2(1, 0.25f));
}

TEST_F(GraphicTest, MeshEffectsRunInComponentOrderAndReDirtyTheirGraphic) {
  GameObject* go = Box("Row", root, {0, 0, 40, 10});
  auto* image = go->AddComponent<Image>();
  auto* mirror = go->AddComponent<MirrorEffect>();
  Frame();
  ASSERT_EQ(renderer.batches[0].vertices.size(), 8u);
  // The copy lies mirrored about x = 20: the original's left edge becomes the right edge.
  EXPECT_EQ(renderer.batches[0].vertices[4 + 3].position.x, 40);
  EXPECT_EQ(renderer.batches[0].indices.size(), 12u);

  auto* spacing = go->AddComponent<LetterSpacing>();
  spacing->set_spacing(5);
  Frame();
  // Spacing runs after the mirror: the copy reads as the second quad of the line and moves by 5.
  EXPECT_EQ(renderer.batches[0].vertices[4 + 3].position.x, 45);
  // Vertex 1 of the original is its right edge at 40; the mirror puts it at 0 and the spacing
  // moves it to 5. The first quad of the line stays where it was.
  EXPECT_EQ(renderer.batches[0].vertices[4 + 1].position.x, 5);
  EXPECT_EQ(renderer.batches[0].vertices[3].position.x, 0);

  mirror->SetEnabled(false);
  // Taken after the switch-off and before the frame, so the one extra build must come from
  // disabling the effect, with no call on the image itself.
  const int builds = image->buildCount();
  Frame();
  EXPECT_EQ(image->buildCount(), builds + 1);
  EXPECT_EQ(renderer.batches[0].vertices.size(), 4u);
}

TEST_F(GraphicTest, LetterSpacingRestartsEveryLine) {
  // The effect is called directly on a hand-made buffer, so the test needs neither an object nor a
  // frame.
  VertexBuffer buffer;
  auto quadAt = [&](float x, float y) {
    const std::array<UIVertex, 4> q = {UIVertex{{x, y + 10, 0}}, UIVertex{{x + 8, y + 10, 0}}, UIVertex{{x + 8, y, 0}},
                                       UIVertex{{x, y, 0}}};
    buffer.AddQuad(q);
  };
  quadAt(0, 20);
  quadAt(8, 20);
  quadAt(0, 0);  // a new line
  quadAt(8, 0);
  LetterSpacing effect;
  effect.set_spacing(2);
  effect.ModifyMesh(buffer);
  // Get counts vertices, four to a quad: 4, 8 and 12 are the top-left corners of the second, third
  // and fourth quads. The second in each line moves from 8 to 8 + 2 = 10. Were the count not
  // restarted, the third would move as well instead of staying at 0.
  EXPECT_EQ(buffer.Get(4).position.x, 10);
  EXPECT_EQ(buffer.Get(8).position.x, 0);
  EXPECT_EQ(buffer.Get(12).position.x, 10);
}

TEST_F(GraphicTest, MarkingDirtyDuringABuildNeitherLoopsNorIsLost) {
  auto* self = Box("Self", root, {0, 0, 10, 10})->AddComponent<ProbeGraphic>();
  // More repeats than the rounds of one frame, so the cap ends the loop and not the counter.
  self->remarkDuringBuild = 100;
  Frame();
  EXPECT_EQ(self->buildCount(), UiSystem::kMaxBuildRounds) << "bounded per frame";
  EXPECT_TRUE(self->verticesDirty());
  // The mark left by the last round is still set, so the next frame builds once more without a new
  // request and ends clean.
  self->remarkDuringBuild = 0;
  Frame();
  EXPECT_FALSE(self->verticesDirty());

  // A build that dirties another graphic: the other is rebuilt before drawing in the same frame.
  auto* a = Box("A", root, {0, 0, 10, 10})->AddComponent<ProbeGraphic>();
  auto* b = Box("B", root, {0, 0, 10, 10})->AddComponent<ProbeGraphic>();
  // Brings both graphics to a clean state before they are linked, so the count below holds only
  // the builds that a causes.
  Frame();
  a->other = b;
  const int before = b->buildCount();
  a->SetVerticesDirty();
  Frame();
  EXPECT_EQ(b->buildCount(), before + 1);
  EXPECT_FALSE(b->verticesDirty());
}

TEST_F(GraphicTest, CanvasRendererMeshFromCodeLastWriterWinsAndBadTrianglesAreDropped) {
  GameObject* go = Box("Sprites", root, {0, 0, 10, 10});
  auto* slot = go->AddComponent<CanvasRenderer>();
  UiMesh mesh;
  mesh.positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  mesh.uvs = {{0, 0}, {1, 0}};
  // The second triangle names vertex 7 of a mesh with three positions; it is dropped with a
  // warning and the first is still drawn. One UV is left out and no colours are given, to check
  // the defaults.
  mesh.indices = {0, 1, 2, 0, 1, 7};
  slot->SetMesh(mesh);
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  EXPECT_EQ(renderer.batches[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(renderer.batches[0].vertices[2].uv0, Vector2(0, 0)) << "missing UVs read as (0, 0)";
  EXPECT_EQ(renderer.batches[0].vertices[0].color, Color32::White());
  EXPECT_EQ(log.Count(LogType::Warning), 1u);

  // The image finds the CanvasRenderer already on the object and uses it, so both writers share
  // one slot.
  auto* image = go->AddComponent<Image>();
  Frame();
  EXPECT_EQ(renderer.batches[0].vertices.size(), 4u) << "the graphic's build replaces the code's mesh";
  slot->SetMesh(mesh);
  Frame();
  EXPECT_EQ(renderer.batches[0].vertices.size(), 3u) << "a mesh set after the build shows";
  // Without this mark the image has nothing to rebuild and the mesh from code would stay.
  image->SetVerticesDirty();
  Frame();
  EXPECT_EQ(renderer.batches[0].vertices.size(), 4u);
}

// A mesh of more than 65,535 vertices is drawn whole: indices are 32-bit.
class ManyQuads : public Graphic {
 protected:
  void OnPopulateMesh(VertexBuffer& buffer) override {
    // Each call appends one quad to the same buffer: 20,000 × 4 = 80,000 vertices and 20,000 × 6 =
    // 120,000 indices, the highest being 79,999.
    for (int i = 0; i < 20000; ++i) Graphic::OnPopulateMesh(buffer);
  }
};

TEST_F(GraphicTest, MeshesPastSixteenBitVertexCountsAreNotTruncated) {
  Box("Big", root, {0, 0, 10, 10})->AddComponent<ManyQuads>();
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  EXPECT_EQ(renderer.batches[0].vertices.size(), 80000u);
  EXPECT_EQ(renderer.batches[0].indices.size(), 120000u);
  EXPECT_EQ(*std::max_element(renderer.batches[0].indices.begin(), renderer.batches[0].indices.end()), 79999u);
}

TEST_F(GraphicTest, DisablingClearsTheMeshAndEnablingRebuildsIt) {
  auto* image = Box("I", root, {0, 0, 10, 10})->AddComponent<Image>();
  Frame();
  image->SetEnabled(false);
  Frame();
  EXPECT_TRUE(renderer.batches.empty());
  image->SetEnabled(true);
  Frame();
  EXPECT_EQ(renderer.batches.size(), 1u);
  // One build for the first frame and one after enabling; the frame spent disabled adds none.
  EXPECT_EQ(image->buildCount(), 2);
}

}  // namespace
}  // namespace kingdoms
