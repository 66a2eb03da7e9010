// Object templates: read once from a bundle, instantiated into scene-object trees.
#include "platform/assets/object_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_test_files.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/font.h"
#include "platform/core/core_test_support.h"
#include "platform/core/rect_transform.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

// Records in OnCreated whether its text was already set, which shows if fields are applied before
// the component wakes up.
class Label : public Component {
 public:
  std::string text;
  Handle<Font> font;
  bool fieldsSetBeforeCreated = false;

 protected:
  void OnCreated() override { fieldsSetBeforeCreated = !text.empty(); }
};

class Counter : public Component {
 public:
  int count = 0;
};

// Covers the main cases in one tree: a rectangle root, an unregistered component type, an asset
// reference, an inactive plain-transform node below a rectangle one, and a component entry without
// "fields".
constexpr const char* kPanel = R"({
  "name": "Panel", "layer": 5,
  "rect": {"anchorMin": [0, 0.25], "anchorMax": [1, 0.75], "pivot": [0, 1], "sizeDelta": [-20, 40]},
  "components": [{"type": "Counter", "fields": {"count": 3}}, {"type": "Mystery", "fields": {"x": 1}}],
  "children": [
    {"name": "Title", "rect": {"anchoredPosition": [10, -5]},
     "components": [{"type": "Label", "fields": {"text": "Hello", "font": {"$asset": "Font/main.ttf"}}}],
     "children": [{"name": "Shadow", "active": false, "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]}}]},
    {"name": "Footer", "components": [{"type": "Counter"}]}
  ]})";

// Registers two component types in the default registry, packs the panel and a font into an
// in-memory bundle, and resolves asset references from that bundle. The registry and the resolver
// are shared by the whole process, so the destructor has to undo both.
class ObjectTemplateTest : public testing::PlayerTest {
 protected:
  ObjectTemplateTest() {
    auto& registry = ComponentRegistry::Default();
    registry.RegisterComponent<Counter>("Counter", [this](const TemplateFields& f) {
      // Counts calls of the reader, not of the applier returned below, so tests can tell reading
      // from instantiating.
      ++reads;
      const int count = static_cast<int>(f.Number("count").value_or(0));
      // The applier holds its own copy of the count, so it needs nothing from the JSON when it
      // runs at instantiation.
      return ComponentRegistry::Applier<Counter>([count](Counter& c, const InstantiateContext&) { c.count = count; });
    });
    registry.RegisterComponent<Label>("Label", [this](const TemplateFields& f) {
      ++reads;
      auto text = f.String("text").value_or("");
      auto font = f.Asset("font", "Font");
      // Only the reference to the font is captured; it is resolved each time the applier runs,
      // with the resolver in force at that instantiation.
      return ComponentRegistry::Applier<Label>([text, font](Label& label, const InstantiateContext& context) {
        label.text = text;
        if (font) label.font = context.Resolve<Font>(*font);
      });
    });
    BundleWriter writer;
    writer.AddAsset("Assets/AssetBundles/UI/Panel.json", AssetType::ObjectTemplate, std::string_view(kPanel));
    writer.AddAsset("Assets/AssetBundles/Font/main.ttf", AssetType::Font, testing::ReadDejaVuSans());
    bundle = AssetBundle::LoadFromMemory(writer.Finish(), "ui.assetbundle");
    ObjectTemplate::SetAssetResolver([this](std::string path, std::string type) -> Object* {
      resolved.push_back(path + ":" + type);
      // References in the template leave out the bundle's folder, so "Font/main.ttf" is looked up
      // as "Assets/AssetBundles/Font/main.ttf".
      return bundle->LoadAsset("Assets/AssetBundles/" + path);
    });
  }
  ~ObjectTemplateTest() override {
    // The resolver and both readers capture `this`, so they must be gone before the fixture is.
    ObjectTemplate::SetAssetResolver(nullptr);
    ComponentRegistry::Default().Unregister("Counter");
    ComponentRegistry::Default().Unregister("Label");
  }

  int reads = 0;
  std::vector<std::string> resolved;
  std::unique_ptr<AssetBundle> bundle;
};

TEST_F(ObjectTemplateTest, InstantiatesTheTreeWithTransformsComponentsAndResolvedAssets) {
  auto* panel = bundle->LoadAsset<ObjectTemplate>("Assets/AssetBundles/UI/Panel.json");
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(errors.size(), 1u);  // the unknown type, once, at load
  EXPECT_THAT(errors[0], HasSubstr("unknown component type 'Mystery'"));
  // Two Counter entries and one Label make three reads; Mystery has no reader to call. All of them
  // happen at load, before anything is instantiated.
  EXPECT_EQ(reads, 3);

  auto* parent = GameObject::CreateUI("Canvas");
  GameObject* root = panel->Instantiate(parent->transform());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Panel");
  EXPECT_EQ(root->transform()->parent(), parent->transform());
  EXPECT_TRUE(root->activeInHierarchy());
  EXPECT_EQ(root->layer(), 5);
  auto* rect = dynamic_cast<RectTransform*>(root->transform());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->anchorMin(), Vector2(0, 0.25f));
  EXPECT_EQ(rect->anchorMax(), Vector2(1, 0.75f));
  EXPECT_EQ(rect->pivot(), Vector2(0, 1));
  EXPECT_EQ(rect->sizeDelta(), Vector2(-20, 40));
  ASSERT_NE(root->GetComponent<Counter>(), nullptr);
  EXPECT_EQ(root->GetComponent<Counter>()->count, 3);
  EXPECT_EQ(root->components().size(), 2u);  // the transform and the counter; the unknown type is skipped

  Transform* title = root->transform()->Find("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(dynamic_cast<RectTransform*>(title)->anchoredPosition(), Vector2(10, -5));
  auto* label = title->gameObject()->GetComponent<Label>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "Hello");
  // The text is non-empty in the template, so true means the applier ran before OnCreated.
  EXPECT_TRUE(label->fieldsSetBeforeCreated);
  EXPECT_EQ(label->font.Get(), bundle->LoadAsset("Assets/AssetBundles/Font/main.ttf"));
  // One instantiation asks for the font once, passing on the expected type along with the path.
  EXPECT_THAT(resolved, ::testing::ElementsAre("Font/main.ttf:Font"));

  Transform* shadow = root->transform()->Find("Title/Shadow");
  ASSERT_NE(shadow, nullptr);
  // The kind of transform follows the node's own key: Shadow has "transform", so it is plain
  // although its parent Title is a rectangle.
  EXPECT_EQ(dynamic_cast<RectTransform*>(shadow), nullptr);
  // Tests the object's own flag, which comes from the template, and not its state in the
  // hierarchy.
  EXPECT_FALSE(shadow->gameObject()->activeSelf());
  EXPECT_EQ(shadow->localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(shadow->localScale(), Vector3(2, 2, 2));
  // Footer gives no fields, so the reader falls back to a count of 0.
  EXPECT_EQ(root->transform()->Find("Footer")->gameObject()->GetComponent<Counter>()->count, 0);
}

TEST_F(ObjectTemplateTest, InstancesAreIndependentAndNothingIsReadAgain) {
  auto* panel = bundle->LoadAsset<ObjectTemplate>("Assets/AssetBundles/UI/Panel.json");
  ASSERT_NE(panel, nullptr);
  GameObject* first = panel->Instantiate();
  GameObject* second = panel->Instantiate();
  // Still the three reads made at load: two instantiations ran appliers only.
  EXPECT_EQ(reads, 3);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->transform()->parent(), nullptr);
  // Changing one instance must leave the other at the template's value of 3.
  first->GetComponent<Counter>()->count = 9;
  EXPECT_EQ(second->GetComponent<Counter>()->count, 3);
}

TEST_F(ObjectTemplateTest, AnUnresolvedReferenceIsLoggedAndLeftEmpty) {
  // Replaces the fixture's resolver before instantiation, which is when the reference gets
  // resolved.
  ObjectTemplate::SetAssetResolver([](std::string, std::string) -> Object* { return nullptr; });
  auto* panel = bundle->LoadAsset<ObjectTemplate>("Assets/AssetBundles/UI/Panel.json");
  GameObject* root = panel->Instantiate();
  EXPECT_FALSE(root->transform()->Find("Title")->gameObject()->GetComponent<Label>()->font);
  // Looks at the last message because loading the panel has already logged the unknown Mystery
  // type.
  EXPECT_THAT(errors.back(), HasSubstr("asset 'Font/main.ttf' (Font) cannot be resolved"));
}

// Each document has one defect, and loading it must give null and exactly one message that names
// the place and the reason.
TEST_F(ObjectTemplateTest, MalformedTemplatesAreAbsentWithTheirPlace) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // The loop wraps the innermost node kMaxDepth + 1 times, so with a limit of 64 it sits at depth
  // 65, the first depth refused.
  std::string deep = "{}";
  for (int i = 0; i <= ObjectTemplate::kMaxDepth; ++i) deep = R"({"children": [)" + deep + "]}";
  const Case cases[] = {
      {R"({"children": [{"name": 7}]})", "root.children[0].name is not text"},
      {R"({"rect": {"pivot": [1]}})", "root.rect.pivot is not two numbers"},
      {R"({"layer": 40})", "root.layer is not a layer"},
      {R"({"components": [{"fields": {}}]})", "root.components[0].type is not a type name"},
      {R"([1, 2])", "root is not an object"},
      {deep.c_str(), "nests deeper than the limit"},
  };
  for (const Case& c : cases) {
    // Starts each case with an empty log, so the count of one below belongs to that case alone.
    errors.clear();
    BundleWriter writer;
    writer.AddAsset("t.json", AssetType::ObjectTemplate, std::string_view(c.json));
    auto broken = AssetBundle::LoadFromMemory(writer.Finish(), "broken");
    EXPECT_EQ(broken->LoadAsset("t.json"), nullptr) << c.json;
    ASSERT_EQ(errors.size(), 1u) << c.json;
    EXPECT_THAT(errors[0], HasSubstr(c.reason));
  }
}

}  // namespace
}  // namespace kingdoms
