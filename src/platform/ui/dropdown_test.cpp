// The drop-down's open list: one item object per option, filled from the option, chosen by a
// click with synthetic pointer input.
#include "platform/ui/dropdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/sprite_atlas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_test_support.h"

namespace kingdoms {
namespace {

// A drop-down at (100, 400) on the screen, 200 × 40, with its list below it: a list object
// holding a content object holding the hidden item template (30 high, at the content's top).
class DropdownTest : public testing::UiTest {
 protected:
  // The list hangs below the head: its bottom is at screen y 400 - 120 = 280, so the item template
  // covers y 370 to 400. The parts are built before the drop-down because its setters take
  // pointers to them.
  DropdownTest() {
    GameObject* go = Box("Servers", root, {100, 400, 200, 40});
    go->AddComponent<Image>();
    caption = Box("Label", go, {0, 0, 200, 40})->AddComponent<Text>();
    list = Box("List", go, {0, -120, 200, 120});
    list->AddComponent<Image>();
    content = Box("Content", list, {0, 0, 200, 120});
    item = Box("Item", content, {0, 90, 200, 30});
    item->AddComponent<Image>();
    auto* mark = Box("Mark", item, {0, 0, 20, 30})->AddComponent<Image>();
    auto* toggle = item->AddComponent<Toggle>();
    toggle->set_checkmark(mark);
    itemText = Box("ItemLabel", item, {20, 0, 180, 30})->AddComponent<Text>();
    itemImage = Box("Icon", item, {170, 0, 30, 30})->AddComponent<Image>();
    dropdown = go->AddComponent<Dropdown>();
    dropdown->set_template(list);
    dropdown->set_itemTemplate(item);
    dropdown->set_itemText(itemText);
    dropdown->set_itemImage(itemImage);
    dropdown->set_captionText(caption);
    // The listener records each raised value, so a test can check how often the event fired as
    // well as the last value.
    dropdown->onValueChanged.Add([this](int64_t v) { seen.push_back(v); });
    Frame();
  }

  // Works on item copies as well as the template, because a copy's children keep their names. The
  // object must have a child named ItemLabel that carries a Text.
  static std::string LabelOf(const GameObject* object) {
    return object->transform()->Find("ItemLabel")->gameObject()->GetComponent<Text>()->text();
  }
  // The screen point at the middle of item `index` (items sit 30 high from the content's top).
  static float ItemY(int index) { return 280 + 90 + 15 - 30.0f * static_cast<float>(index); }

  Dropdown* dropdown = nullptr;
  Text* caption = nullptr;
  GameObject* list = nullptr;
  GameObject* content = nullptr;
  GameObject* item = nullptr;
  Text* itemText = nullptr;
  Image* itemImage = nullptr;
  std::vector<int64_t> seen;
};

// Uses both ways of appending, with a sprite on the middle option only, so a mix-up of order or
// sprite between items would show.
TEST_F(DropdownTest, OpeningMakesOneFilledItemPerOptionInOrder) {
  auto texture = Texture2D::Create("icons", 4, 4);
  Sprite shu("shu", texture.get(), {0, 0, 4, 4});
  dropdown->AddOptions({"魏"});
  dropdown->AddOption({"蜀", &shu});
  dropdown->AddOptions({"吴"});
  // Choosing quietly keeps `seen` empty, so the check at the end proves that opening the list
  // raises nothing.
  dropdown->SetValueWithoutNotify(1);
  EXPECT_FALSE(item->activeSelf()) << "the item template stays hidden";

  // The point lies on the head, which covers x 100 to 300 and y 400 to 440, above the list.
  Click(150, 420);
  ASSERT_TRUE(dropdown->IsExpanded());
  const std::vector<GameObject*> items = dropdown->items();
  ASSERT_EQ(items.size(), 3u);
  const char* labels[] = {"魏", "蜀", "吴"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i]->name(), "Item " + std::to_string(i));
    EXPECT_TRUE(items[i]->activeInHierarchy());
    EXPECT_EQ(items[i]->transform()->parent(), content->transform());
    EXPECT_EQ(LabelOf(items[i]), labels[i]);
    // The expected places are 90, 60 and 30, since y grows upwards and items go down from the
    // template's place.
    EXPECT_EQ(RectOf(items[i])->anchoredPosition().y, 90 - 30.0f * static_cast<float>(i));
    EXPECT_EQ(items[i]->GetComponent<Toggle>()->isOn(), i == 1) << "the chosen option is ticked";
    EXPECT_EQ(items[i]->transform()->Find("Icon")->gameObject()->GetComponent<Image>()->sprite(), i == 1 ? &shu : nullptr);
  }
  // The content was built 120 high; three items of 30 shrink it to 90.
  EXPECT_EQ(RectOf(content)->rect().height, 90) << "the content holds the three items";
  EXPECT_EQ(itemText->text(), "") << "the template itself is not filled";
  EXPECT_TRUE(seen.empty());
}

// Covers the path from a click through the value, the event and the caption to the closed list,
// then the same path for an option that is already chosen.
TEST_F(DropdownTest, ClickingAnItemChoosesItsOptionAndClosesTheList) {
  dropdown->AddOptions({"魏", "蜀", "吴"});
  Click(150, 420);
  ASSERT_EQ(dropdown->items().size(), 3u);
  // The handle is taken while the item exists, because it reads null after the destruction; a raw
  // pointer could not be asked.
  Handle<GameObject> chosen(dropdown->items()[2]);

  // ItemY(2) is 385 - 60 = 325, the middle of the third item, which covers y 310 to 340.
  Click(150, ItemY(2));
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(seen, (std::vector<int64_t>{2}));
  EXPECT_EQ(caption->text(), "吴");
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_TRUE(dropdown->items().empty());
  EXPECT_TRUE(chosen.IsNull()) << "the items are gone at the end of the frame";

  dropdown->AddOptions({"晋"});
  Click(150, 420);
  ASSERT_EQ(dropdown->items().size(), 4u) << "options appended since show when the list opens again";
  EXPECT_EQ(LabelOf(dropdown->items()[3]), "晋");
  // Appending leaves the value at 2, so the newly made third item has to come up ticked.
  EXPECT_TRUE(dropdown->items()[2]->GetComponent<Toggle>()->isOn());
  Click(150, ItemY(2));
  EXPECT_EQ(seen, (std::vector<int64_t>{2})) << "choosing the chosen option changes nothing";
  EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(DropdownTest, ANonInteractableDropDownNeitherOpensNorChooses) {
  dropdown->AddOptions({"魏", "蜀"});
  dropdown->set_interactable(false);
  Click(150, 420);
  EXPECT_FALSE(dropdown->IsExpanded());
  // Show opens the list from code although the click was refused, which lets the test go on to
  // check that items refuse clicks too.
  dropdown->Show();
  ASSERT_EQ(dropdown->items().size(), 2u);
  Click(150, ItemY(1));
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_TRUE(dropdown->IsExpanded());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace kingdoms
