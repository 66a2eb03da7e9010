// The test screen template (one of every widget) read with the UI's field readers: values and
// references inside the template arrive, and the instantiated screen works under the pointer.
#include "platform/ui/ui_template_readers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/assets/object_template.h"
#include "platform/assets/sprite_atlas_requests.h"
#include "platform/core/camera.h"
#include "platform/core/tree_copy.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

// Gives each test a filled registry, the decoded screen template and a player with its UI. Members
// are built in the order declared, so `log` captures from before the others exist, and `player`
// comes before the `ui` that refers to it. The constructor body runs after all of them.
class TemplateReadersTest : public ::testing::Test {
 protected:
  TemplateReadersTest() {
    // Screen and input state is shared by the whole process, so it is reset to keep an earlier
    // test from leaking in.
    Screen::Reset();
    Input::ResetForTests();
    RegisterUiTemplateReaders(registry);
    // Binary mode keeps the bytes as they are on disk, without newline translation, before they
    // are copied into the byte vector for the decoder.
    std::ifstream file(KINGDOMS_UI_TESTDATA "/test_screen.json", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    auto decoded = ObjectTemplate::Decode(
        "TestScreen", SharedBytes::FromVector(std::vector<std::uint8_t>(text.begin(), text.end())), registry);
    // A failed decode is recorded but does not stop the constructor. `screen` then stays null, and
    // the test that uses it asserts on that first.
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    if (decoded.ok()) screen = std::move(decoded).value();
  }
  ~TemplateReadersTest() override {
    // The handler of the first test refers to a vector local to that test, so it must not stay
    // installed once the test has ended.
    SpriteAtlasRequests::SetHandler(nullptr);
    Input::ResetForTests();
  }
  // Null when the path names nothing or the object has no T. The path is relative to `root`, as in
  // the templates.
  template <class T>
  T* Find(GameObject* root, const std::string& path) {
    Transform* t = root->transform()->Find(path);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
  }

  LogCapture log;
  ComponentRegistry registry;
  std::unique_ptr<ObjectTemplate> screen;
  Player player;
  UiSystem ui{player};
};

TEST_F(TemplateReadersTest, EveryWidgetArrivesWithItsValuesAndReferences) {
  std::vector<std::string> asked;
  SpriteAtlasRequests::SetHandler([&](const std::string& tag, const SpriteAtlasRequests::Callback& answer) {
    asked.push_back(tag);
    // Answers without an atlas: only the request matters here, not the sprite it would bring.
    answer(nullptr);
  });
  ASSERT_NE(screen, nullptr);
  GameObject* root = screen->Instantiate();
  // One whole frame has to run before the checks, as root canvases take their scale from the
  // screen at frame start.
  player.Step(1.0 / 60);
  auto* canvas = root->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortingOrder(), 1);
  // Width and height both give a ratio of 1, so the result is 1 whatever the match mode.
  EXPECT_NEAR(canvas->scaleFactor(), 1, 1e-6f) << "1280 × 720 against a 1280 × 720 reference";

  auto* toggle = Find<Toggle>(root, "MusicToggle");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(toggle->checkmark(), Find<Image>(root, "MusicToggle/Mark"));
  auto* slider = Find<Slider>(root, "Volume");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 50);
  EXPECT_EQ(slider->fillRect(), root->transform()->Find("Volume/Fill"));
  // The applier sets the value before the fill rectangle is linked, so an anchor at one half also
  // shows that the fill takes up a value set earlier.
  EXPECT_EQ(slider->fillRect()->anchorMax(), Vector2(0.5f, 1));
  auto* scroll = Find<ScrollView>(root, "List");
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->content(), root->transform()->Find("List/Content"));
  EXPECT_FALSE(scroll->horizontal);
  auto* field = Find<InputField>(root, "NameField");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->characterLimit(), 12);
  EXPECT_EQ(Find<Text>(root, "Title")->text(), "三国 Kingdoms");
  EXPECT_EQ(Find<CanvasGroup>(root, "Relay")->alpha(), 0.8f);
  EXPECT_EQ(Find<Image>(root, "Relay")->type(), ImageType::Sliced);
  EXPECT_EQ(asked, (std::vector<std::string>{"Common"})) << "the image asks for its atlas when enabled";

  // The screen works: the button clicks, the field shows what is set and hides its hint.
  auto* button = Find<Button>(root, "OkButton");
  int clicks = 0;
  button->onClick.Add([&] { ++clicks; });
  // Press and release are queued together and handled in order within the single frame below, at
  // the same point, which must count as exactly one click.
  Input::PushPointer({PointerPhase::Down, 150, 520, kMousePointer});
  Input::PushPointer({PointerPhase::Up, 150, 520, kMousePointer});
  player.Step(1.0 / 60);
  EXPECT_EQ(clicks, 1);
  // No frame runs between this call and the checks, so the label and the hint have to be updated
  // by set_text itself.
  field->set_text("诸葛亮");
  EXPECT_EQ(Find<Text>(root, "NameField/Label")->text(), "诸葛亮");
  EXPECT_FALSE(Find<Text>(root, "NameField/Hint")->enabled());
}

// Runs the same checks on an instantiated drop-down and on a copy of its tree. The expected parts
// are looked up under each root, so a copy whose references still led to the original would fail.
TEST_F(TemplateReadersTest, ADropDownArrivesWithItsOptionsAndPartsAndSoDoesItsCopy) {
  const std::string text = R"({"name": "Servers", "rect": {"sizeDelta": [200, 40]},
    "components": [{"type": "Image"}, {"type": "Dropdown", "fields": {
      "options": ["魏", "蜀", "吴"], "value": 1, "template": "List", "itemTemplate": "List/Item",
      "captionText": "Label", "itemText": "List/Item/ItemLabel", "transition": 0}}],
    "children": [
      {"name": "Label", "rect": {}, "components": [{"type": "Text"}]},
      {"name": "List", "rect": {}, "components": [{"type": "Image"}], "children": [
        {"name": "Item", "rect": {}, "children": [{"name": "ItemLabel", "rect": {}, "components": [{"type": "Text"}]}]}]}]})";
  auto source = ObjectTemplate::Decode("Servers", SharedBytes::FromVector(std::vector<std::uint8_t>(text.begin(), text.end())),
                                       registry);
  ASSERT_TRUE(source.ok()) << source.error();
  GameObject* original = (*source)->Instantiate();
  // Copied before any frame has run and before the list is opened, so the copy starts from what
  // the template alone produced.
  Result<GameObject*> copied = CopyTree(*original);
  ASSERT_TRUE(copied.ok()) << copied.error();
  for (GameObject* root : {original, *copied}) {
    SCOPED_TRACE(root == original ? "instantiated" : "copied");
    auto* dropdown = root->GetComponent<Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    ASSERT_EQ(dropdown->options().size(), 3u);
    EXPECT_EQ(dropdown->value(), 1);
    EXPECT_EQ(dropdown->transition(), SelectionTransition::None);
    // The value 1 picks the second of the three options. The caption is linked after the value is
    // set, so it must catch up when it is linked.
    EXPECT_EQ(Find<Text>(root, "Label")->text(), "蜀");
    EXPECT_EQ(dropdown->listObject(), root->transform()->Find("List")->gameObject());
    // The list object is kept inactive until Show is called.
    EXPECT_FALSE(dropdown->listObject()->activeSelf());
    EXPECT_EQ(dropdown->itemTemplate(), root->transform()->Find("List/Item")->gameObject());
    dropdown->Show();
    ASSERT_EQ(dropdown->items().size(), 3u);
    EXPECT_EQ(Find<Text>(dropdown->items()[2], "ItemLabel")->text(), "吴");
    // The label in the item template stays empty although the items are filled in, so the items
    // must be objects of their own.
    EXPECT_EQ(Find<Text>(root, "List/Item/ItemLabel")->text(), "");
  }
  // No warning at all means that each path in the template was resolved.
  EXPECT_EQ(log.Count(LogType::Warning), 0u);
}

TEST_F(TemplateReadersTest, AReferenceThatNamesNothingIsLoggedAndLeftUnset) {
  const std::string text = R"({"name": "S", "rect": {}, "components": [{"type": "ScrollView", "fields": {"content": "Missing"}}]})";
  auto broken = ObjectTemplate::Decode("S", SharedBytes::FromVector(std::vector<std::uint8_t>(text.begin(), text.end())),
                                       registry);
  ASSERT_TRUE(broken.ok()) << broken.error();
  GameObject* root = (*broken)->Instantiate();
  EXPECT_EQ(root->GetComponent<ScrollView>()->content(), nullptr);
  // Exactly one warning, for the content path. The viewport field is absent, and a reference that
  // is not given must not be reported.
  EXPECT_EQ(log.Count(LogType::Warning), 1u);
}

TEST_F(TemplateReadersTest, ACameraAndACameraCanvasArriveWithTheirView) {
  const std::string text = R"({"name": "Scene", "rect": {}, "components": [], "children": [
    {"name": "UICamera", "rect": {}, "components": [{"type": "Camera", "fields": {"orthographic": true,
      "orthographicSize": 3, "fieldOfView": 40, "nearClipPlane": 0.1, "farClipPlane": 200}}]},
    {"name": "Layer", "rect": {}, "components": [{"type": "Canvas", "fields": {"renderMode": 1, "planeDistance": 50}}]}]})";
  auto decoded = ObjectTemplate::Decode("Scene", SharedBytes::FromVector(std::vector<std::uint8_t>(text.begin(), text.end())),
                                        registry);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  GameObject* root = (*decoded)->Instantiate();
  auto* camera = Find<Camera>(root, "UICamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->orthographic());
  EXPECT_FLOAT_EQ(camera->orthographicSize(), 3);
  EXPECT_FLOAT_EQ(camera->fieldOfView(), 40);
  // The template number is narrowed to float by the reader, hence the comparison with 0.1f.
  EXPECT_FLOAT_EQ(camera->nearClipPlane(), 0.1f);
  EXPECT_FLOAT_EQ(camera->farClipPlane(), 200);
  auto* canvas = Find<Canvas>(root, "Layer");
  ASSERT_NE(canvas, nullptr);
  // The canvas is in camera mode although no template field links it to the camera beside it; that
  // link is made at run time.
  EXPECT_EQ(canvas->renderMode(), CanvasRenderMode::ScreenSpaceCamera);
  EXPECT_FLOAT_EQ(canvas->planeDistance(), 50);
}

}  // namespace
}  // namespace kingdoms
