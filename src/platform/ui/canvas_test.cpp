// Canvases: scaling, the root rectangle following the screen, drawing order, what a clean frame
// rebuilds (nothing), canvas groups and masks.
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/canvas_group.h"
#include "platform/ui/canvas_renderer.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/screen_points.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

using testing::UiTest;

// Each row is one scaling and screen with the factor expected. Trailing fields left out of a row
// keep the defaults of CanvasScaling, so the expand and shrink rows run with a match of 0, which
// those modes never read.
TEST(CanvasScalingTest, ScaleFactorForEachMode) {
  struct Case {
    const char* name;
    CanvasScaling scaling;
    Vector2 screen;
    float expected;
  };
  // On a 2400 × 1080 screen this reference gives a width ratio of 1.875 and a height ratio of
  // 1.40625, far enough apart to tell the modes from each other. The halfway row uses 2560 × 768
  // instead, for ratios of exactly 2 and 1.
  const Vector2 ref(1280, 768);
  const Case cases[] = {
      {"constant", {CanvasScaleMode::ConstantPixelSize, 2, ref}, {2400, 1080}, 2},
      {"match height", {CanvasScaleMode::ScaleWithScreenSize, 1, ref, ScreenMatchMode::MatchWidthOrHeight, 1}, {2400, 1080}, 1080.0f / 768},
      {"match width", {CanvasScaleMode::ScaleWithScreenSize, 1, ref, ScreenMatchMode::MatchWidthOrHeight, 0}, {2400, 1080}, 2400.0f / 1280},
      {"match halfway is the geometric mean", {CanvasScaleMode::ScaleWithScreenSize, 1, ref, ScreenMatchMode::MatchWidthOrHeight, 0.5f}, {2560, 768}, std::sqrt(2.0f)},
      {"expand takes the smaller", {CanvasScaleMode::ScaleWithScreenSize, 1, ref, ScreenMatchMode::Expand}, {2400, 1080}, 1080.0f / 768},
      {"shrink takes the larger", {CanvasScaleMode::ScaleWithScreenSize, 1, ref, ScreenMatchMode::Shrink}, {2400, 1080}, 2400.0f / 1280},
      {"a zero reference falls back", {CanvasScaleMode::ScaleWithScreenSize, 1.5f, {0, 768}}, {2400, 1080}, 1.5f},
      {"a non-positive factor is one", {CanvasScaleMode::ConstantPixelSize, 0, ref}, {2400, 1080}, 1},
  };
  for (const Case& c : cases) EXPECT_NEAR(ScaleFactorFor(c.scaling, c.screen), c.expected, 1e-4f) << c.name;
}

// The size changes after a first frame has already placed the canvas, and a single frame follows.
// A canvas that picked up the new size one frame late would fail here.
TEST_F(UiTest, RootCanvasFollowsTheScreenInTheFrameItChanges) {
  canvas->set_scaling({CanvasScaleMode::ScaleWithScreenSize, 1, {1280, 768}, ScreenMatchMode::MatchWidthOrHeight, 1});
  Frame();
  Screen::SetSize(2400, 1080);
  Frame();
  const RectTransform* rect = RectOf(root);
  EXPECT_NEAR(rect->rect().width, 2400 / (1080.0f / 768), 0.01f);  // about 1706.7 units
  EXPECT_NEAR(rect->rect().height, 768, 0.01f);
  EXPECT_NEAR(rect->localScale().x, 1080.0f / 768, 1e-5f);
  // World units are screen pixels: the top-right corner is the screen's.
  const auto corners = rect->GetWorldCorners();
  // The corner ties size and scale together: 1706.67 units × 1.40625 is 2400 pixels, and 768 ×
  // 1.40625 is 1080.
  EXPECT_NEAR(corners[2].x, 2400, 0.01f);
  EXPECT_NEAR(corners[2].y, 1080, 0.01f);
}

// A still overlay is not placed again frame after frame; anything that moves its rectangle or
// changes its scaling must still bring it back to the screen's placement at the next frame.
TEST_F(UiTest, APlacedRootCanvasIsPlacedAgainAfterItsRectangleOrScalingChanges) {
  // Each case disturbs the root rectangle or its scaling in one way; scale is the factor the
  // canvas must have after the next frame.
  struct Case {
    const char* name;
    std::function<void(RectTransform&)> change;
    float scale;
  };
  const Case cases[] = {
      {"moved", [](RectTransform& r) { r.set_anchoredPosition({50, 40}); }, 1},
      {"resized", [](RectTransform& r) { r.set_sizeDelta({10, 10}); }, 1},
      {"scaled", [](RectTransform& r) { r.set_localScale({3, 3, 3}); }, 1},
      {"turned", [](RectTransform& r) { r.set_localEulerAngles({0, 0, 30}); }, 1},
      {"re-anchored", [](RectTransform& r) { r.set_anchorMin({0.5f, 0.5f}); r.set_pivot({1, 1}); }, 1},
      {"scaling changed", [this](RectTransform&) { canvas->set_scaling({CanvasScaleMode::ConstantPixelSize, 2}); }, 2},
  };
  GameObject* box = Box("Box", root, {100, 200, 50, 40});
  box->AddComponent<Image>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the scaling a previous case may have left. The second frame runs with nothing
    // changed, so the canvas is already settled when the change arrives, which is the state this
    // test is about.
    canvas->set_scaling({CanvasScaleMode::ConstantPixelSize, 1});
    Frame();
    Frame();
    RectTransform* rect = RectOf(root);
    c.change(*rect);
    Frame();
    EXPECT_EQ(rect->localScale(), Vector3(c.scale, c.scale, c.scale));
    // The canvas size in units is the screen divided by the factor: 1280 × 720 at 1, and 640 × 360
    // at 2.
    EXPECT_EQ(rect->sizeDelta(), Vector2(1280, 720) / c.scale);
    EXPECT_EQ(rect->localRotation(), Quaternion(1, 0, 0, 0));
    EXPECT_EQ(rect->localPosition(), Vector3(0, 0, 0));
    EXPECT_EQ(rect->pivot(), Vector2(0, 0));
    EXPECT_EQ(rect->anchorMin(), Vector2(0, 0));
    ASSERT_EQ(renderer.batches.size(), 1u);
    // Checks the drawn output as well as the rectangle: vertex 3 is the box's bottom-left corner,
    // so it lies at (100, 200) for factor 1 and at (200, 400) for factor 2.
    EXPECT_EQ(renderer.batches[0].vertices[3].position, Vector3(100, 200, 0) * c.scale) << "drawn where the canvas lies";
  }
}

// Drawing order is a depth-first walk of the tree: a parent, then its children, then its next
// sibling. Later entries cover earlier ones.
TEST_F(UiTest, LaterSiblingsDrawOnTopAndASiblingChangeResorts) {
  GameObject* a = Box("A", root, {0, 0, 10, 10});
  GameObject* b = Box("B", root, {0, 0, 10, 10});
  GameObject* child = Box("A.child", a, {0, 0, 5, 5});
  auto* ia = a->AddComponent<Image>();
  auto* ib = b->AddComponent<Image>();
  auto* ic = child->AddComponent<Image>();
  Frame();
  EXPECT_EQ(canvas->drawOrder(), (std::vector<CanvasRenderer*>{ia->canvasRenderer(), ic->canvasRenderer(), ib->canvasRenderer()}));
  // The child has to move along with A, although only B was touched.
  b->transform()->SetAsFirstSibling();
  Frame();
  EXPECT_EQ(canvas->drawOrder(), (std::vector<CanvasRenderer*>{ib->canvasRenderer(), ia->canvasRenderer(), ic->canvasRenderer()}));
  // Deactivating A removes its child's renderer too, leaving B's as the one batch.
  a->SetActive(false);
  Frame();
  EXPECT_EQ(canvas->drawOrder(), (std::vector<CanvasRenderer*>{ib->canvasRenderer()}));
  EXPECT_EQ(renderer.batches.size(), 1u);
}

// Three images on three canvases get distinct colours, so the order of the batches can be read
// from the colours alone.
TEST_F(UiTest, CanvasesDrawBySortingOrderAndNestedOnesInTheirParentsOrderUnlessOverriding) {
  GameObject* otherRoot = GameObject::CreateUI("Top");
  auto* top = otherRoot->AddComponent<Canvas>();
  top->set_sortingOrder(5);
  auto* topImage = Box("T", otherRoot, {0, 0, 10, 10})->AddComponent<Image>();
  GameObject* nestedObject = Box("Nested", root, {0, 0, 10, 10});
  auto* nested = nestedObject->AddComponent<Canvas>();
  auto* nestedImage = nestedObject->AddComponent<Image>();
  auto* after = Box("After", root, {0, 0, 10, 10})->AddComponent<Image>();
  topImage->set_color({1, 0, 0, 1});
  nestedImage->set_color({0, 1, 0, 1});
  after->set_color({0, 0, 1, 1});
  Frame();
  // Each image has one colour, so the first vertex is enough to identify its batch.
  auto colors = [&] {
    std::vector<Color32> seen;
    for (const auto& b : renderer.batches) seen.push_back(b.vertices[0].color);
    return seen;
  };
  const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
  // Without an override the nested canvas (green) keeps its place among its parent's children,
  // ahead of its later sibling (blue). The separate root with order 5 (red) comes last.
  EXPECT_EQ(colors(), (std::vector<Color32>{green, blue, red}));
  EXPECT_FALSE(nested->isRootCanvas());
  nested->set_overrideSorting(true);
  nested->set_sortingOrder(10);
  Frame();
  // With the override, order 10 lifts the nested canvas out of its parent's sequence and past the
  // root at 5.
  EXPECT_EQ(colors(), (std::vector<Color32>{blue, red, green}));
}

// The build count shows when the mesh was made again, and the batch positions show where it was
// drawn. Reading both separates a rebuild from a mere refresh of the screen copy.
TEST_F(UiTest, ACleanFrameRebuildsNothingAndAMoveOnlyRepositions) {
  GameObject* box = Box("Box", root, {100, 200, 50, 40});
  auto* image = box->AddComponent<Image>();
  Frame();
  ASSERT_EQ(image->buildCount(), 1);
  ASSERT_EQ(renderer.batches.size(), 1u);
  EXPECT_EQ(renderer.batches[0].vertices[3].position, Vector3(100, 200, 0));  // bottom-left corner
  Frame();
  Frame();
  EXPECT_EQ(image->buildCount(), 1);

  RectOf(box)->set_anchoredPosition({300, 10});
  Frame();
  EXPECT_EQ(image->buildCount(), 1) << "a move keeps the mesh";
  // The position is new while the build count is not, so the kept mesh went through the new
  // transform.
  EXPECT_EQ(renderer.batches[0].vertices[3].position, Vector3(300, 10, 0));

  RectOf(box)->set_sizeDelta({60, 40});
  Frame();
  EXPECT_EQ(image->buildCount(), 2) << "a size change rebuilds";
  // Vertex 1 is the top-right corner: 300 + 60 and 10 + 40. The mesh must follow the new size and
  // keep the earlier move.
  EXPECT_EQ(renderer.batches[0].vertices[1].position, Vector3(360, 50, 0));

  image->set_color({1, 0, 0, 1});
  image->set_color({0, 1, 0, 1});
  Frame();
  EXPECT_EQ(image->buildCount(), 3) << "two marks in a frame are one build";
}

// The image is larger than the masked viewport, and both sit below a half-transparent group, so
// one batch shows the alpha and the clip together.
TEST_F(UiTest, GroupsMultiplyAlphaAndMasksClipUpToTheCanvas) {
  GameObject* panel = Box("Panel", root, {10, 10, 100, 100});
  auto* group = panel->AddComponent<CanvasGroup>();
  group->set_alpha(0.5f);
  GameObject* viewport = Box("Viewport", panel, {10, 10, 50, 50});
  viewport->AddComponent<RectMask>();
  auto* inner = Box("Inner", viewport, {0, 0, 200, 200})->AddComponent<Image>();
  Frame();
  ASSERT_EQ(renderer.batches.size(), 1u);
  // 255 × 0.5 is 127.5, which rounds up to 128.
  EXPECT_EQ(renderer.batches[0].vertices[0].color.a, 128);
  ASSERT_TRUE(renderer.batches[0].clipped);
  // The offsets add up: the panel at 10 plus the viewport at 10 inside it gives 20. The size is
  // the viewport's 50, not the image's 200.
  EXPECT_EQ(renderer.batches[0].clip, (Rect{20, 20, 50, 50}));

  // Both effects are undone before a single frame. This checks that switching a mask off reaches
  // the renderers below it, as a group's change does.
  group->set_alpha(1);
  viewport->GetComponent<RectMask>()->SetEnabled(false);
  Frame();
  EXPECT_EQ(renderer.batches[0].vertices[0].color.a, 255);
  EXPECT_FALSE(renderer.batches[0].clipped);
  EXPECT_EQ(inner->buildCount(), 1) << "alpha and masks do not rebuild meshes";
}

// The first call, before pixelPerfect is set, must return the point unchanged even though the box
// lies off the pixel grid.
TEST_F(UiTest, PixelAdjustPointSnapsOnlyOnPixelPerfectCanvases) {
  GameObject* box = Box("Box", root, {10.3f, 0, 10, 10});
  EXPECT_EQ(canvas->PixelAdjustPoint({0.1f, 0}, *box->transform()), Vector2(0.1f, 0));
  canvas->set_pixelPerfect(true);
  const Vector2 snapped = canvas->PixelAdjustPoint({0.1f, 0}, *box->transform());
  // The result is local to the box, so it is the snapped pixel minus the box's position: 10 -
  // 10.3.
  EXPECT_NEAR(snapped.x, -0.3f, 1e-4f);  // 10.3 + 0.1 lands on pixel 10
}

}  // namespace
}  // namespace kingdoms

namespace kingdoms {
namespace {

// Runs at a scale of 2 so that pixels and units differ; a conversion that forgot the canvas scale
// would fail.
TEST_F(UiTest, ScreenPointsConvertToRectangleLocalPointsAndBack) {
  canvas->set_scaling({CanvasScaleMode::ConstantPixelSize, 2});
  Frame();
  GameObject* box = Box("Box", root, {100, 50, 40, 20});  // units: pixels 200..280 × 100..140
  RectTransform* rect = RectOf(box);
  Vector2 local;
  // The box starts at pixel (200, 100), so the point is 20 and 10 pixels in, which is 10 and 5
  // units at scale 2.
  ASSERT_TRUE(ScreenPointToLocalPoint(*rect, {220, 110}, local));
  EXPECT_NEAR(local.x, 10, 1e-4f);
  EXPECT_NEAR(local.y, 5, 1e-4f);
  EXPECT_TRUE(RectangleContainsScreenPoint(*rect, {220, 110}));
  EXPECT_FALSE(RectangleContainsScreenPoint(*rect, {190, 110}));
  const Vector2 back = LocalPointToScreenPoint(*rect, local);
  EXPECT_NEAR(back.x, 220, 1e-3f);
  EXPECT_NEAR(back.y, 110, 1e-3f);

  rect->set_localEulerAngles({0, 90, 0});  // edge-on: the screen ray never meets its plane
  // A marker value, to show that a failed conversion leaves the output untouched.
  local = {-1, -1};
  EXPECT_FALSE(ScreenPointToLocalPoint(*rect, {220, 110}, local));
  EXPECT_EQ(local, Vector2(-1, -1));
  rect->set_localEulerAngles({0, 60, 0});  // tilted: still met, x foreshortened
  ASSERT_TRUE(ScreenPointToLocalPoint(*rect, {220, 110}, local));
  // The 20 pixels from the box's left edge are 10 units on the screen. Turned by 60 degrees, the
  // rectangle shows half its width, so 20 units of it cover that distance.
  EXPECT_NEAR(local.x, 10 / std::cos(glm::radians(60.0f)), 1e-2f);
}

}  // namespace
}  // namespace kingdoms
