// `kingdoms --window` on a virtual X display that the test starts, used as a person uses it: the
// X server's copy of the window shows what `kingdoms --screenshot` writes for the same screen,
// also after the window is resized, and the pointer moved and clicked through the X server
// highlights and presses the notice dialog's buttons.
//
// The screen is the launch screen with its notice dialog: a package whose built-in resources hold
// the launch templates and the font but no local version file, so the boot holds at its first
// stage and shows "读取本地版本失败！" with one button, "确定", which quits, and a close button.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "app/run_program.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"
#include "platform/render/virtual_display.h"

namespace kingdoms {
namespace {

using namespace std::chrono_literals;
using testing::PictureDifference;
using testing::StartedProgram;
using testing::VirtualDisplay;
using Picture = VirtualDisplay::Picture;

// Glyph edges and blended triangle edges may be rasterised a little differently by the window's
// renderer; everything else must match.
constexpr int kTolerance = 24;
constexpr int kAllowedPerMille = 2;

// A point in window pixels, from the top-left.
struct WindowPoint {
  int x;
  int y;
};

// The dialog's one button (ContentRoot/ButtonTwo of UI/UINoticeTip) on a 1280 × 720 screen, in
// window pixels: 180 × 56, 30 above the bottom of the 640 × 360 box in the middle of the screen.
constexpr int kButtonLeft = 640 - 90, kButtonRight = 640 + 90;
constexpr int kButtonBottom = 360 + 180 - 30, kButtonTop = kButtonBottom - 56;
// A point inside the button, clear of its label.
constexpr WindowPoint kOnButton{kButtonLeft + 20, (kButtonTop + kButtonBottom) / 2};
// The middle of the close button (border3/_btnClose): 44 × 44 at the box's top-right corner.
constexpr WindowPoint kOnCloseButton{640 + 320 - 22, 360 - 180 + 22};

// Whether two pictures agree within the tolerance.
bool Alike(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && !a.rgba.empty() &&
         testing::Compare(a.rgba, b.rgba, kTolerance).pixelsOver <= a.width * a.height * kAllowedPerMille / 1000;
}

class HostWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    package_ = new ScopedTempFolder;
    const std::string folder = package_->Path();
    const std::string script = "set -e; cd '" + folder + "'; mkdir -p resources/fonts; cp -r '" KINGDOMS_SOURCE_DIR
                               "/content/resources/.' resources/; "
                               "cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc resources/fonts/; "
                               "zip -q -r game.apk resources";
    packaged_ = std::system(("bash -c \"" + script + "\"").c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete package_;
    package_ = nullptr;
  }

  void SetUp() override {
    if (!VirtualDisplay::ToolsInstalled()) {
      GTEST_SKIP() << "no window test: it needs " << VirtualDisplay::kServer << " (package xvfb), "
                   << VirtualDisplay::kInputTool << " (xdotool) and " << VirtualDisplay::kCaptureTool
                   << " (x11-apps)";
    }
    ASSERT_TRUE(packaged_) << "the test package could not be made";
    ASSERT_TRUE(display.Start(1600, 900)) << "Xvfb did not start";
    // The pointer waits outside where the window will be, so that nothing is highlighted.
    ASSERT_TRUE(display.MovePointerOnScreen(1599, 899));
  }

  std::vector<std::string> HostArgs(const std::string& data) const {
    return {KINGDOMS_HOST_PROGRAM, "--package", package_->Path() + "/game.apk", "--data-dir", work.Path() + "/" + data,
            "--startup-url", "http://127.0.0.1:1"};
  }

  // What `kingdoms --screenshot` writes for the screen `size`.
  Picture Screenshot(const std::string& size) const {
    const std::string file = work.Path() + "/screenshot-" + size + ".png";
    std::vector<std::string> args = HostArgs("screenshot-" + size);
    args.insert(args.end(), {"--screen", size, "--screenshot", file, "--frames", "10"});
    const testing::ProgramRun run = testing::RunProgram(args, work.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Picture picture;
    picture.rgba = testing::ReadPng(file, picture.width, picture.height);
    return picture;
  }

  // Starts `kingdoms --window` on the display and answers its window, 0 when none appears.
  unsigned long StartWindow() {
    std::vector<std::string> args = HostArgs("window");
    args.insert(args.end(), {"--window", "--seconds", "60"});
    std::vector<std::string> environment = {"DISPLAY=" + display.display(), "SDL_VIDEODRIVER=x11"};
    // The display libraries that SDL loads (the message bus library, the GL drivers) keep
    // allocations for the process that they never free: under the address sanitizer the windowed
    // host is not leak-checked (the screenshot runs are).
    if (const char* sanitizer = std::getenv("ASAN_OPTIONS")) {
      environment.push_back(std::string("ASAN_OPTIONS=") + sanitizer + ":detect_leaks=0");
    }
    host = std::make_unique<StartedProgram>(args, work.Path(), environment);
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      if (const unsigned long window = display.FindWindow("kingdoms")) return window;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // The host draws in real time in its own process: looks at the window every tenth of a second
  // until two looks in a row agree and `wanted` holds for the picture; after 20 seconds without,
  // the last look, for the caller's checks to report.
  template <class Wanted>
  Picture WaitForPicture(unsigned long window, Wanted wanted) const {
    Picture last;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(100ms);
      Picture now = display.Capture(window);
      if (!now.rgba.empty() && now.rgba == last.rgba && wanted(now)) return now;
      last = std::move(now);
    }
    return last;
  }
  // The window once it shows `expected`, as the launch's first frames have drawn it.
  Picture WaitForPictureLike(unsigned long window, const Picture& expected) const {
    return WaitForPicture(window, [&](const Picture& p) { return Alike(p, expected); });
  }
  Picture WaitForPictureUnlike(unsigned long window, const Picture& earlier) const {
    return WaitForPicture(window, [&](const Picture& p) { return p.rgba != earlier.rgba; });
  }

  // The program's end, at most 20 seconds from now; a program still running is ended by SIGKILL.
  testing::ProgramRun WaitForEnd() {
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      if (host->Exited()) break;
      std::this_thread::sleep_for(20ms);
    }
    if (!host->Exited()) host->Signal(SIGKILL);
    testing::ProgramRun run = host->Wait();
    host.reset();
    return run;
  }

  // The window's picture is kept in the test's folder of the build, for a person to look at.
  static void ExpectSamePicture(const Picture& window, const Picture& screenshot, const std::string& what) {
    WritePngFile(what + ".png", window.width, window.height, window.rgba).IgnoreError();
    ASSERT_EQ(window.width, screenshot.width) << what;
    ASSERT_EQ(window.height, screenshot.height) << what;
    const PictureDifference d = testing::Compare(window.rgba, screenshot.rgba, kTolerance);
    std::printf("%s: %d of %d pixels differ by more than %d, largest difference %d\n", what.c_str(), d.pixelsOver,
                window.width * window.height, kTolerance, d.largest);
    EXPECT_LE(d.pixelsOver, window.width * window.height * kAllowedPerMille / 1000) << what;
  }

  // The pixels that differ at all between two pictures of one size, and the box around them.
  struct ChangedBox {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  };
  static ChangedBox ChangedPixels(const Picture& a, const Picture& b) {
    ChangedBox box;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        if (testing::PixelAt(a.rgba, a.width, x, y) == testing::PixelAt(b.rgba, b.width, x, y)) continue;
        ++box.count;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
    return box;
  }

  static std::uint32_t Rgb(const Picture& p, WindowPoint at) {
    return testing::PixelAt(p.rgba, p.width, at.x, at.y) >> 8;
  }

  static inline ScopedTempFolder* package_ = nullptr;
  static inline bool packaged_ = false;
  ScopedTempFolder work;
  VirtualDisplay display;
  std::unique_ptr<StartedProgram> host;
};

TEST_F(HostWindowTest, TheWindowShowsTheScreenshotsPictureAlsoAfterAResize) {
  const Picture expected = Screenshot("1280x720");
  ASSERT_EQ(expected.width, 1280);
  const unsigned long window = StartWindow();
  ASSERT_NE(window, 0u) << "no window appeared";
  ExpectSamePicture(WaitForPictureLike(window, expected), expected, "host-window-1280x720");

  // A narrower window is a narrower screen: the canvases lay out again for it (the dialog in the
  // middle, the repair button at the right edge), rather than the old frame being shown squeezed.
  const Picture narrower = Screenshot("960x720");
  ASSERT_EQ(narrower.width, 960);
  ASSERT_TRUE(display.Resize(window, 960, 720));
  ExpectSamePicture(WaitForPictureLike(window, narrower), narrower, "host-window-resized-960x720");

  host->Signal(SIGTERM);
  EXPECT_EQ(WaitForEnd().exitCode, 4) << "the boot held at its failed first stage";
}

TEST_F(HostWindowTest, ThePointerHighlightsTheDialogsButtonAndAClickPressesIt) {
  const Picture expected = Screenshot("1280x720");
  const unsigned long window = StartWindow();
  ASSERT_NE(window, 0u) << "no window appeared";
  const Picture before = WaitForPictureLike(window, expected);
  ASSERT_TRUE(Alike(before, expected)) << "the window never showed the dialog";
  const std::uint32_t normal = Rgb(before, kOnButton);

  // Over the button, its colour takes the highlighted tint (0.96); nothing else changes.
  ASSERT_TRUE(display.MovePointer(window, kOnButton.x, kOnButton.y));
  const Picture hovered = WaitForPictureUnlike(window, before);
  ASSERT_NE(hovered.rgba, before.rgba) << "the picture did not change under the pointer";
  const std::uint32_t highlighted = Rgb(hovered, kOnButton);
  for (int shift : {16, 8, 0}) {
    const int from = int((normal >> shift) & 0xff), to = int((highlighted >> shift) & 0xff);
    EXPECT_NEAR(to, from * 0.96, 1.5) << "channel at bit " << shift << " of " << std::hex << normal << " → " << highlighted;
  }
  const ChangedBox changed = ChangedPixels(before, hovered);
  EXPECT_GE(changed.left, kButtonLeft);
  EXPECT_LT(changed.right, kButtonRight);
  EXPECT_GE(changed.top, kButtonTop);
  EXPECT_LT(changed.bottom, kButtonBottom);

  // A click on the dimmed screen around the dialog presses nothing: the host keeps running, and
  // with the pointer off the button the picture is as it was before the pointer came.
  ASSERT_TRUE(display.Click(window, 100, 650));
  const Picture afterMiss = WaitForPicture(window, [](const Picture&) { return true; });
  EXPECT_FALSE(host->Exited()) << "a click beside the dialog ended the host";
  EXPECT_EQ(ChangedPixels(before, afterMiss).count, 0);

  // Pressing and releasing the button runs the dialog's button action, which quits the held boot.
  ASSERT_TRUE(display.Click(window, kOnButton.x, kOnButton.y));
  const testing::ProgramRun run = WaitForEnd();
  EXPECT_EQ(run.signal, 0) << "the host ended of itself after the click";
  EXPECT_EQ(run.exitCode, 4) << run.output;
  EXPECT_THAT(run.output, ::testing::HasSubstr("boot: stage 1 of 9"));
  EXPECT_THAT(run.output, ::testing::HasSubstr("held at a failed stage"));
}

// The dialog's close button closes the dialog without its action: the launch screen shows
// undimmed and the boot still holds.
TEST_F(HostWindowTest, TheCloseButtonTakesTheDialogAwayAndTheHostStays) {
  const Picture expected = Screenshot("1280x720");
  const unsigned long window = StartWindow();
  ASSERT_NE(window, 0u) << "no window appeared";
  const Picture before = WaitForPictureLike(window, expected);
  ASSERT_TRUE(Alike(before, expected)) << "the window never showed the dialog";
  const WindowPoint insideDialog{400, 300}, besideDialog{200, 300};
  const std::uint32_t dialogColour = Rgb(before, insideDialog);

  ASSERT_TRUE(display.Click(window, kOnCloseButton.x, kOnCloseButton.y));
  const Picture after = WaitForPictureUnlike(window, before);
  ASSERT_NE(after.rgba, before.rgba) << "the picture did not change after the click";
  WritePngFile("host-window-dialog-closed.png", after.width, after.height, after.rgba).IgnoreError();
  EXPECT_NE(Rgb(after, insideDialog), dialogColour) << "the dialog is still shown";
  EXPECT_EQ(Rgb(after, insideDialog), Rgb(after, besideDialog)) << "where the dialog was, the launch screen shows";
  EXPECT_GT(Rgb(after, besideDialog) & 0xff, Rgb(before, besideDialog) & 0xff) << "the dimming went with the dialog";
  EXPECT_FALSE(host->Exited()) << "closing the dialog ended the host";

  host->Signal(SIGTERM);
  const testing::ProgramRun run = WaitForEnd();
  EXPECT_EQ(run.exitCode, 4) << run.output;
}

}  // namespace
}  // namespace kingdoms
