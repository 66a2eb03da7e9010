/*
 * Drives the notice dialog and the launch screen against widget trees built in code, so the child
 * paths used here must match those the views bind. MakeDialog builds the dialog, the fixture hands
 * it to the service, and each test then shows a layout, presses a button and reads the result back
 * through ButtonAt, Shown and TextAt. LastClickIndex is static state shared by the tests, so it is
 * compared only after a show has set it.
 */
#include "launch/ui_notice_tip.h"

#include <gtest/gtest.h>

#include "launch/ui_launch.h"
#include "platform/core/core_test_support.h"
#include "platform/core/transform.h"

namespace kingdoms::testing {
namespace {

// Makes the object at `path` below `root` (every step of the path included).
GameObject* Make(GameObject* root, const std::string& path) {
  // Steps that exist are reused: after "ContentRoot/ButtonOne/Button", asking for
  // "ContentRoot/ButtonOne/Button/text" adds only the last object. An empty path returns root
  // itself.
  GameObject* at = root;
  std::size_t start = 0;
  while (start < path.size()) {
    // The last step has no slash, so find gives npos and min cuts it to the length. For "a/b" the
    // ends are 1 and 3, and start goes 0, 2, 4, which ends the loop.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    Transform* child = at->transform()->Find(name);
    if (child == nullptr) {
      GameObject* made = GameObject::CreateUI(name);
      made->transform()->SetParent(at->transform(), false);
      at = made;
    } else {
      at = child->gameObject();
    }
    start = end + 1;
  }
  return at;
}

// The dialog as the template "UI/UINoticeTip" lays it out.
GameObject* MakeDialog() {
  GameObject* dialog = GameObject::CreateUI("UINoticeTip");
  Make(dialog, "BgRoot/BgParent/WinTitle")->AddComponent<Text>();
  Make(dialog, "ContentRoot/NoticeInfo")->AddComponent<Text>();
  for (const char* holder : {"ButtonOne", "ButtonTwo", "ButtonThree"}) {
    Make(dialog, std::string("ContentRoot/") + holder + "/Button")->AddComponent<Button>();
    Make(dialog, std::string("ContentRoot/") + holder + "/Button/text")->AddComponent<Text>();
  }
  Make(dialog, "border3/_btnClose")->AddComponent<Button>();
  return dialog;
}

// The lookups here and in the two helpers below are dereferenced unchecked, so the path must exist
// in the tree.
Button* ButtonAt(GameObject* dialog, const std::string& holder) {
  return dialog->transform()->Find("ContentRoot/" + holder + "/Button")->gameObject()->GetComponent<Button>();
}
// Looks at the holder, not at the Button below it, because a layout shows or hides whole holders.
bool Shown(GameObject* dialog, const std::string& holder) {
  return dialog->transform()->Find("ContentRoot/" + holder)->gameObject()->activeSelf();
}
std::string TextAt(GameObject* dialog, const std::string& path) {
  return dialog->transform()->Find(path)->gameObject()->GetComponent<Text>()->text();
}

// dialog is declared before tip, so the tree is complete before the constructor body hands it
// over. Each test gets a new dialog.
class NoticeTipTest : public PlayerTest {
 protected:
  NoticeTipTest() : dialog(MakeDialog()), tip(UINoticeTip::Instance()) { tip->SetDialogObject(dialog); }
  GameObject* dialog;
  UINoticeTip* tip;
};

TEST_F(NoticeTipTest, EachLayoutShowsItsButtonsAndReportsTheirIndices) {
  std::vector<std::string> pressed;
  // The returned callback keeps its own copy of the pointer `what`, since it runs after note has
  // returned; the literals passed in outlive it.
  auto note = [&](const char* what) { return [&pressed, what] { pressed.push_back(what); }; };
  struct Case {
    const char* what;
    std::function<void()> show;
    std::vector<std::string> holders;  // shown, in the order of the indices they report
  };
  const std::vector<Case> cases = {
      {"one", [&] { tip->ShowOneButtonTip("提示", "退出游戏?", "确定", note("ok")); }, {"ButtonTwo"}},
      {"two", [&] { tip->ShowTwoButtonTip("t", "c", "a", "b", note("a"), note("b")); }, {"ButtonOne", "ButtonThree"}},
      {"three",
       [&] { tip->ShowThreeButtonTip("t", "c", "a", "b", "c", note("a"), note("b"), note("c")); },
       {"ButtonOne", "ButtonTwo", "ButtonThree"}},
  };
  for (const Case& c : cases) {
    for (std::size_t index = 0; index < c.holders.size(); ++index) {
      // Shown again for every index because the previous press hid the dialog, which gives 1 + 2 +
      // 3 = 6 shows in all.
      c.show();
      EXPECT_TRUE(tip->IsShowing()) << c.what;
      EXPECT_EQ(UINoticeTip::LastClickIndex, -1) << c.what;
      for (const char* holder : {"ButtonOne", "ButtonTwo", "ButtonThree"}) {
        const bool expected = std::find(c.holders.begin(), c.holders.end(), holder) != c.holders.end();
        EXPECT_EQ(Shown(dialog, holder), expected) << c.what << " " << holder;
      }
      // Indices 0 and 2 go through the widget's click and index 1 through PressButton, so both
      // ways of answering must give the same result.
      if (index % 2 == 0) {
        ButtonAt(dialog, c.holders[index])->onClick.Invoke();
      } else {
        EXPECT_TRUE(tip->PressButton(static_cast<int>(index))) << c.what << ": an unattended answer";
      }
      EXPECT_EQ(UINoticeTip::LastClickIndex, static_cast<int>(index)) << c.what;
      EXPECT_FALSE(dialog->activeSelf()) << c.what << ": the dialog hides after the press";
      EXPECT_TRUE(tip->isDone());
    }
  }
  // One entry per press, in case order: "ok", then "a", "b", then "a", "b", "c". A callback run
  // twice or bound to the wrong button would change the list.
  EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "a", "b", "a", "b", "c"}));
  EXPECT_FALSE(tip->PressButton(0)) << "no dialog is up";
  // ButtonThree carried "b" in the two-button layout, so "c" shows that the later layout replaced
  // its text.
  EXPECT_EQ(TextAt(dialog, "ContentRoot/ButtonThree/Button/text"), "c");
}

TEST_F(NoticeTipTest, CloseLeavesTheIndexAndAButtonThatShowsAnotherDialogSeesItHidden) {
  tip->ShowOneButtonTip("提示", "first", "确定", [] {});
  dialog->transform()->Find("border3/_btnClose")->gameObject()->GetComponent<Button>()->onClick.Invoke();
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_EQ(UINoticeTip::LastClickIndex, -1) << "closing is no answer";
  // isDone needs an index other than -1, so a routine waiting for a response goes on waiting after
  // a close.
  EXPECT_FALSE(tip->isDone());

  bool secondPressed = false;
  // The inner show runs in the middle of the outer click: it puts up "second", then the outer
  // click records its index and hides the dialog.
  tip->ShowOneButtonTip("提示", "first", "确定", [&] {
    tip->ShowOneButtonTip("提示", "second", "好", [&] { secondPressed = true; });
  });
  ButtonAt(dialog, "ButtonTwo")->onClick.Invoke();
  EXPECT_FALSE(dialog->activeSelf()) << "the click's end hides the dialog the callback showed";
  // The text outlives the hiding, which proves that the inner show did run.
  EXPECT_EQ(TextAt(dialog, "ContentRoot/NoticeInfo"), "second");
  ButtonAt(dialog, "ButtonTwo")->onClick.Invoke();
  EXPECT_FALSE(secondPressed) << "the second dialog's button was unbound again";
}

using NoticeTipWithoutDialog = PlayerTest;

// The plain PlayerTest fixture never calls SetDialogObject, so the show has nothing to bind; the
// callback must be dropped, not run.
TEST_F(NoticeTipWithoutDialog, ShowingBeforeTheDialogIsSetOnlyLogs) {
  UINoticeTip* tip = UINoticeTip::Instance();
  bool called = false;
  tip->ShowOneButtonTip("t", "c", "b", [&] { called = true; });
  EXPECT_FALSE(tip->IsShowing());
  EXPECT_FALSE(called);
}

TEST_F(NoticeTipTest, TheLaunchScreenBindsItsWidgetsAndScalesProgress) {
  GameObject* screen = GameObject::CreateUI("UILaunch");
  const std::string content = "CommonLayout/_LayoutContent/ContentRoot/";
  Make(screen, content + "LoadingDesc")->AddComponent<Text>();
  Slider* slider = Make(screen, content + "SliderBar")->AddComponent<Slider>();
  // A maximum other than 1 makes the scaling visible: a progress of 0.5 must arrive as 0.5 * 100 =
  // 50.
  slider->set_maxValue(100);
  Make(screen, content + "tx_programVersion")->AddComponent<Text>();
  Make(screen, content + "tx_resourceVersion")->AddComponent<Text>();
  Make(screen, "BgRoot/BG")->AddComponent<RawImage>();
  Button* notLoad = Make(screen, "BgRoot/NotLoad")->AddComponent<Button>();
  // Added after the widgets exist, because the next check expects the bar to be bound and hidden
  // as soon as AddComponent returns.
  UILaunch* launch = screen->AddComponent<UILaunch>();
  EXPECT_FALSE(slider->gameObject()->activeSelf()) << "the bar is hidden at first";
  int clicks = 0;
  launch->ClickAction = [&] { ++clicks; };
  notLoad->onClick.Invoke();
  EXPECT_EQ(clicks, 1);
  launch->SetCenterText("正在获取本地版本...");
  EXPECT_EQ(launch->centerText()->text(), "正在获取本地版本...");
  launch->SetProgressActive(true);
  launch->SetProgressBarValue(0.5f);
  EXPECT_FLOAT_EQ(slider->value(), 50);
}

}  // namespace
}  // namespace kingdoms::testing
