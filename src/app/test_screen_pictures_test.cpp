// The sample game's test screen (content/UI/TestScreen/UITestScreen.prefab: one of every widget),
// packed by kingdoms-pack as a release is packed, shown by the UI system and drawn in software.
// Each picture is compared with its golden in docs/ui-pictures/ within a small per-channel
// tolerance and also written beside the test program, to look at.
//
// The screen follows the safe area the way the game's screen adaptation moves its panels, which
// this test stands in for: the background covers the whole screen, and the panel "SafeArea"
// (stretched over the canvas) gets the safe area's insets, converted to canvas units, as its
// offsets, so that every widget stays clear of a notch.
//
// KINGDOMS_UPDATE_PICTURES=1 rewrites the golden pictures from this build instead of comparing
// (look at them before committing them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/packed_content.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/object_template.h"
#include "platform/core/player.h"
#include "platform/core/rect_transform.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_template_readers.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

const fs::path kPictures = fs::path(KINGDOMS_SOURCE_DIR) / "docs/ui-pictures";
constexpr const char* kScreenAsset = "UI/TestScreen/UITestScreen.prefab";
// Glyph edges may round differently on another FreeType build; anything more is a change.
constexpr int kTolerance = 8;

// A region of a picture in pixels, counted from its top-left corner.
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
};

std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& rgba, int pictureWidth, PixelBox box) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<size_t>(box.width) * box.height * 4);
  for (int y = box.y; y < box.y + box.height; ++y) {
    const auto row = rgba.begin() + (static_cast<std::ptrdiff_t>(y) * pictureWidth + box.x) * 4;
    out.insert(out.end(), row, row + box.width * 4);
  }
  return out;
}

// Compares `pixels` with the golden picture `name` (or rewrites it on request); the picture is
// also written beside the test program.
void ExpectMatchesGolden(const std::string& name, int width, int height, const std::vector<std::uint8_t>& pixels) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(WritePngFile(name, width, height, pixels).ok());
  const std::string golden = (kPictures / name).string();
  const char* update = std::getenv("KINGDOMS_UPDATE_PICTURES");
  if (update != nullptr && std::string(update) == "1") {
    ASSERT_TRUE(WritePngFile(golden, width, height, pixels).ok());
    return;
  }
  int goldenWidth = 0, goldenHeight = 0;
  const auto expected = testing::ReadPng(golden, goldenWidth, goldenHeight);
  ASSERT_FALSE(expected.empty()) << "cannot read " << golden;
  ASSERT_EQ(goldenWidth, width);
  ASSERT_EQ(goldenHeight, height);
  const testing::PictureDifference d = testing::Compare(pixels, expected, kTolerance);
  EXPECT_EQ(d.pixelsOver, 0) << "largest channel difference " << d.largest << "; see " << name << " in the build";
}

class TestScreenPictures : public ::testing::Test {
 protected:
  // The sample content with the game's font taken from the Debian package, packed once.
  static void SetUpTestSuite() {
    work_ = new ScopedTempFolder();
    const Result<std::string> packed = PackSampleContent(KINGDOMS_SOURCE_DIR, work_->Path(), KINGDOMS_PACK_PROGRAM);
    ASSERT_TRUE(packed.ok()) << packed.status().message() << "\n" << packed.status().cause();
    bundleFolder_ = *packed;
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }

  TestScreenPictures() {
    Screen::Reset();
    Input::ResetForTests();
    RegisterUiTemplateReaders(ComponentRegistry::Default());
    bundles_.ServeTemplatesAndAtlases();
  }
  ~TestScreenPictures() override {
    player_.world().DestroyEverything();
    Input::ResetForTests();
    Screen::Reset();
  }

  void Frame() { player_.Step(1.0 / 60); }
  // One more frame, drawn (the frames before it lay out and build but draw nothing).
  void DrawFrame() {
    ui_.AttachRenderer(&renderer_);
    Frame();
    ui_.AttachRenderer(nullptr);
  }

  // The test screen on a screen of `width` × `height` pixels with `safe` as its safe area,
  // after the frames that load its glyphs and sprites.
  void Show(int width, int height, ScreenRect safe) {
    Screen::SetSize(width, height);
    Screen::SetSafeArea(safe);
    const auto* screenTemplate = dynamic_cast<ObjectTemplate*>(bundles_.Resolve(kScreenAsset));
    ASSERT_NE(screenTemplate, nullptr) << kScreenAsset << " is not in the packed content";
    screen_ = screenTemplate->Instantiate();
    Frame();
    ASSERT_NO_FATAL_FAILURE(KeepInsideSafeArea());
    Frame();
    Frame();
  }

  // In place of the screen adaptation: the safe area's insets in canvas units become the offsets
  // of the stretched panel that holds every widget.
  void KeepInsideSafeArea() {
    const float scale = screen_->GetComponent<Canvas>()->scaleFactor();
    const ScreenRect safe = Screen::SafeArea();
    RectTransform* panel = Rect("SafeArea");
    ASSERT_NE(panel, nullptr);
    panel->set_offsetMin(Vector2(safe.x, safe.y) / scale);
    panel->set_offsetMax(-Vector2(float(Screen::Width()) - safe.x - safe.width, float(Screen::Height()) - safe.y - safe.height) /
                         scale);
  }

  RectTransform* Rect(const std::string& path) const {
    Transform* found = screen_->transform()->Find(path);
    EXPECT_NE(found, nullptr) << path;
    return found ? dynamic_cast<RectTransform*>(found) : nullptr;
  }
  template <class T>
  T* Widget(const std::string& path) const {
    RectTransform* rect = Rect(path);
    T* widget = rect ? rect->gameObject()->GetComponent<T>() : nullptr;
    EXPECT_NE(widget, nullptr) << path;
    return widget;
  }
  // The centre of an object's rectangle in screen pixels (overlay world units are pixels).
  Vector2 Centre(const std::string& path) const {
    const RectTransform* rect = Rect(path);
    if (rect == nullptr) return {0, 0};
    const auto corners = rect->GetWorldCorners();
    return {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  }
  // The picture region around the named objects, with a margin, inside the picture.
  PixelBox Around(const std::vector<std::string>& paths, int margin = 10) const {
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const std::string& path : paths) {
      const RectTransform* rect = Rect(path);
      if (rect == nullptr) continue;
      for (const Vector3& corner : rect->GetWorldCorners()) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        bottom = std::min(bottom, corner.y);
        top = std::max(top, corner.y);
      }
    }
    const int x0 = std::max(0, int(std::floor(left)) - margin);
    const int x1 = std::min(renderer_.width(), int(std::ceil(right)) + margin);
    const int y0 = std::max(0, renderer_.height() - int(std::ceil(top)) - margin);
    const int y1 = std::min(renderer_.height(), renderer_.height() - int(std::floor(bottom)) + margin);
    return {x0, y0, x1 - x0, y1 - y0};
  }
  void ExpectRegionMatchesGolden(const std::string& name, PixelBox box) const {
    ExpectMatchesGolden(name, box.width, box.height, Crop(renderer_.pixels(), renderer_.width(), box));
  }
  void ExpectScreenMatchesGolden(const std::string& name) const {
    ExpectMatchesGolden(name, renderer_.width(), renderer_.height(), renderer_.pixels());
  }

  // The states worth a picture, driven as a player and a script drive them: a finger held on
  // "Pressed", "Disabled" switched off, the sliders set to 0, 50 and 100, a name typed into the
  // field, the drop-down opened by a click, and the list dragged up and let go until it rests.
  void DriveStates() {
    Widget<Button>("SafeArea/Controls/ButtonDisabled")->set_interactable(false);
    Widget<Slider>("SafeArea/Controls/Slider0")->set_value(0);
    Widget<Slider>("SafeArea/Controls/Slider50")->set_value(50);
    Widget<Slider>("SafeArea/Controls/Slider100")->set_value(100);

    const Vector2 field = Centre("SafeArea/Controls/NameField");
    Input::PushPointer({PointerPhase::Down, field.x, field.y, kMousePointer});
    Input::PushPointer({PointerPhase::Up, field.x, field.y, kMousePointer});
    Frame();
    Input::PushText("诸葛亮 Kongming");
    Frame();

    const Vector2 list = Centre("SafeArea/Images/List");
    constexpr int kFinger = 1;
    Input::PushPointer({PointerPhase::Down, list.x, list.y, kFinger});
    Frame();
    for (int step = 1; step <= 10; ++step) {
      Input::PushPointer({PointerPhase::Move, list.x, list.y + 13.0f * float(step), kFinger});
      Frame();
    }
    for (int still = 0; still < 30; ++still) Frame();
    Input::PushPointer({PointerPhase::Up, list.x, list.y + 130, kFinger});
    for (int rest = 0; rest < 120; ++rest) Frame();

    const Vector2 dropdown = Centre("SafeArea/Controls/Army");
    Input::PushPointer({PointerPhase::Down, dropdown.x, dropdown.y, kMousePointer});
    Input::PushPointer({PointerPhase::Up, dropdown.x, dropdown.y, kMousePointer});
    Frame();

    const Vector2 pressed = Centre("SafeArea/Controls/ButtonPressed");
    constexpr int kHeldFinger = 0;
    Input::PushPointer({PointerPhase::Down, pressed.x, pressed.y, kHeldFinger});
    Frame();
    Frame();
  }

  static ScopedTempFolder* work_;
  static std::string bundleFolder_;
  Player player_;
  UiSystem ui_{player_};
  SoftwareRenderer renderer_;
  PackedBundles bundles_{bundleFolder_};
  GameObject* screen_ = nullptr;
};

ScopedTempFolder* TestScreenPictures::work_ = nullptr;
std::string TestScreenPictures::bundleFolder_;

// The screen as the template builds it, on the reference screen size.
TEST_F(TestScreenPictures, AsBuiltAt1280x720) {
  ASSERT_NO_FATAL_FAILURE(Show(1280, 720, {0, 0, 1280, 720}));
  DrawFrame();
  ASSERT_EQ(renderer_.width(), 1280);
  ExpectScreenMatchesGolden("test-screen.png");
}

// A wide phone with a notch of 80 pixels at the left: the background fills the screen, every
// widget keeps clear of the notch, and the columns spread over the wider canvas.
TEST_F(TestScreenPictures, WidePhoneWithANotchKeepsTheWidgetsInsideTheSafeArea) {
  ASSERT_NO_FATAL_FAILURE(Show(2340, 1080, {80, 0, 2260, 1080}));
  for (const char* path : {"SafeArea/Controls", "SafeArea/Title", "SafeArea/Images/List"}) {
    if (const RectTransform* rect = Rect(path)) {
      EXPECT_GE(rect->GetWorldCorners()[0].x, 80.0f) << path << " reaches into the notch";
    }
  }
  DriveStates();
  DrawFrame();
  ASSERT_EQ(renderer_.width(), 2340);
  ExpectScreenMatchesGolden("test-screen-safe-area.png");
}

// One picture per group of widget states, cut from one 1280 × 720 frame of the driven screen.
TEST_F(TestScreenPictures, WidgetStates) {
  ASSERT_NO_FATAL_FAILURE(Show(1280, 720, {0, 0, 1280, 720}));
  DriveStates();
  DrawFrame();
  EXPECT_EQ(Widget<Slider>("SafeArea/Controls/Slider50")->value(), 50);
  EXPECT_TRUE(Widget<Dropdown>("SafeArea/Controls/Army")->IsExpanded());
  EXPECT_EQ(Widget<Dropdown>("SafeArea/Controls/Army")->items().size(), 2u) << "one item per option";
  EXPECT_EQ(Widget<InputField>("SafeArea/Controls/NameField")->text(), "诸葛亮 Kongming");
  EXPECT_EQ(Widget<Button>("SafeArea/Controls/ButtonPressed")->currentState(), SelectionState::Pressed);
  EXPECT_EQ(Widget<Button>("SafeArea/Controls/ButtonDisabled")->currentState(), SelectionState::Disabled);
  EXPECT_EQ(Widget<Button>("SafeArea/Controls/ButtonNormal")->currentState(), SelectionState::Normal);

  const struct {
    const char* picture;
    std::vector<std::string> objects;
  } kGroups[] = {
      {"buttons.png", {"SafeArea/Controls/ButtonsCaption", "SafeArea/Controls/ButtonNormal", "SafeArea/Controls/ButtonDisabled"}},
      {"sliders.png", {"SafeArea/Controls/SlidersCaption", "SafeArea/Controls/Slider0/Handle", "SafeArea/Controls/Slider100/Handle"}},
      {"entry-widgets.png", {"SafeArea/Controls/ToggleCaption", "SafeArea/Controls/MusicToggle/Label", "SafeArea/Controls/Army/List"}},
      {"texts.png", {"SafeArea/Texts/WrappedCaption", "SafeArea/Texts/MixedBox"}},
      {"effects.png", {"SafeArea/Texts/EffectsCaption", "SafeArea/Texts/Faded"}},
      {"images.png", {"SafeArea/Images/ImagesCaption", "SafeArea/Images/Sliced"}},
      {"scroll-view.png", {"SafeArea/Images/ScrollCaption", "SafeArea/Images/List"}},
  };
  for (const auto& group : kGroups) ExpectRegionMatchesGolden(group.picture, Around(group.objects));
}

}  // namespace
}  // namespace kingdoms
