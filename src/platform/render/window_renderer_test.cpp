// The window under a virtual X display (Xvfb, started by the test): it shows the same picture as
// the software renderer, and its events reach the input queue, the screen and the quit request.
#include "platform/render/window_renderer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/application.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"
#include "platform/render/virtual_display.h"

// The display libraries that SDL's video start-up loads (the message bus library, the X and GL
// drivers) keep allocations for the process that they never free, some from code unloaded by
// the time the leak checker runs. A test process that opened a window is not leak-checked; the
// other tests of this program are.
namespace {
bool openedAWindow = false;
}
extern "C" int __lsan_is_turned_off() { return openedAWindow ? 1 : 0; }

namespace kingdoms {
namespace {

using testing::VirtualDisplay;

struct WindowPoint {
  int x;
  int y;
};

class WindowRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!VirtualDisplay::ServerInstalled()) return;
    display_ = new VirtualDisplay;
    started_ = display_->Start();
    setenv("DISPLAY", display_->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!VirtualDisplay::ServerInstalled()) {
      GTEST_SKIP() << VirtualDisplay::kServer << " is missing (package xvfb): no window test";
    }
    ASSERT_TRUE(started_) << "Xvfb did not start";
    openedAWindow = true;
    auto opened = WindowRenderer::Open("kingdoms test", testing::kSceneWidth, testing::kSceneHeight);
    ASSERT_TRUE(opened.ok()) << opened.error();
    window = std::move(opened.value());
    window->PumpEvents();  // the window's own start-up events
    Input::ResetForTests();
    Application::ClearQuitRequest();
  }
  void TearDown() override {
    window.reset();
    Input::ResetForTests();
    Application::ClearQuitRequest();
    Screen::Reset();
  }
  // Pushes an event as the window system would send it, then lets the window take it.
  void Send(SDL_Event event) {
    SDL_PushEvent(&event);
    window->PumpEvents();
    Input::BeginFrame();
  }
  // The frame's pointer events without mouse moves, which the X server may send of its own
  // accord when the window appears under its pointer.
  static std::vector<PointerEvent> Pointers() {
    std::vector<PointerEvent> events;
    for (const PointerEvent& e : Input::PointerEvents()) {
      if (!(e.phase == PointerPhase::Move && e.pointerId == WindowRenderer::kMousePointerId)) events.push_back(e);
    }
    return events;
  }

  // What arrived from the X server over some frames.
  struct Arrived {
    std::vector<PointerEvent> pointers;  // without the mouse's moves
    std::string text;
    std::vector<KeyCode> keys;
  };
  // The X server delivers on its own time: frames' input is taken (the window's events pumped)
  // until `enough` holds for what arrived, for at most ten seconds.
  Arrived TakeInputUntil(const std::function<bool(const Arrived&)>& enough) {
    Arrived arrived;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !enough(arrived) && std::chrono::steady_clock::now() < deadline;) {
      window->PumpEvents();
      Input::BeginFrame();
      for (const PointerEvent& e : Pointers()) arrived.pointers.push_back(e);
      arrived.text += Input::TypedText();
      arrived.keys.insert(arrived.keys.end(), Input::KeysDown().begin(), Input::KeysDown().end());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return arrived;
  }

  static inline VirtualDisplay* display_ = nullptr;
  static inline bool started_ = false;
  std::unique_ptr<WindowRenderer> window;
};

// The window draws through SDL's renderer (accelerated when the display offers it); edges of
// glyphs and triangles may be rasterised a little differently, so a few pixels may differ slightly.
TEST_F(WindowRendererTest, ShowsTheSamePictureAsTheSoftwareRenderer) {
  const Color background{0.1f, 0.12f, 0.16f, 1};
  SoftwareRenderer software;
  software.BeginFrame(testing::kSceneWidth, testing::kSceneHeight, background);
  testing::DrawTextScene(software);
  software.EndFrame();

  window->SetKeepFrames(true);
  window->BeginFrame(testing::kSceneWidth, testing::kSceneHeight, background);
  testing::DrawTextScene(*window);
  window->EndFrame();
  ASSERT_EQ(window->lastFrame().size(), software.pixels().size());
  const testing::PictureDifference d = testing::Compare(window->lastFrame(), software.pixels(), 24);
  std::printf("window renderer %s: %d pixels differ by more than 24, largest difference %d\n",
              window->accelerated() ? "accelerated" : "software", d.pixelsOver, d.largest);
  EXPECT_LE(d.pixelsOver, testing::kSceneWidth * testing::kSceneHeight / 500);  // 0.2 %
  WritePngFile("window-text-scene.png", testing::kSceneWidth, testing::kSceneHeight, window->lastFrame()).IgnoreError();
}

// Window pixels count from the top; pointer positions from the bottom-left.
TEST_F(WindowRendererTest, MouseAndTouchBecomePointerEventsInScreenPixels) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 10;
  down.button.y = 20;
  Send(down);
  ASSERT_EQ(Pointers().size(), 1u);
  EXPECT_EQ(Pointers()[0],
            (PointerEvent{PointerPhase::Down, 10, float(testing::kSceneHeight - 1 - 20), WindowRenderer::kMousePointerId}));
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  Send(up);
  ASSERT_EQ(Pointers().size(), 1u);
  EXPECT_EQ(Pointers()[0].phase, PointerPhase::Up);
  // Mouse events that SDL made from a touch are dropped; the touch itself counts once.
  SDL_Event fromTouch = down;
  fromTouch.button.which = SDL_TOUCH_MOUSEID;
  Send(fromTouch);
  EXPECT_TRUE(Pointers().empty());
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 7777;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  SDL_PushEvent(&finger);
  finger.tfinger.fingerId = 8888;
  Send(finger);
  ASSERT_EQ(Pointers().size(), 2u);
  EXPECT_EQ(Pointers()[0].pointerId, 0);
  EXPECT_EQ(Pointers()[1].pointerId, 1);
  EXPECT_NEAR(Pointers()[0].x, testing::kSceneWidth * 0.5f, 1);
  EXPECT_NEAR(Pointers()[0].y, testing::kSceneHeight * 0.75f, 1.5f);
  finger.type = SDL_FINGERUP;
  finger.tfinger.fingerId = 7777;
  Send(finger);
  ASSERT_EQ(Pointers().size(), 1u);
  EXPECT_EQ(Pointers()[0].pointerId, 0);
  EXPECT_EQ(Pointers()[0].phase, PointerPhase::Up);
}

// Every other button, the wheel, typed text and the editing keys reach the input queue as the
// event system and the input field read them; keys the game does not use are dropped.
TEST_F(WindowRendererTest, ButtonsWheelTextAndEditingKeysReachTheInputQueue) {
  const auto mouse = [](Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = 30;
    e.button.y = 40;
    return e;
  };
  const auto wheel = [](float x, float y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.direction = direction;
    e.wheel.mouseX = 100;
    e.wheel.mouseY = 20;
    return e;
  };
  const auto key = [](SDL_Keycode sym, Uint8 repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
  };
  const auto text = [](const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return e;
  };
  const float pressY = float(testing::kSceneHeight - 1 - 40), wheelY = float(testing::kSceneHeight - 1 - 20);
  const auto pointer = [](PointerPhase phase, float x, float y, int button, float scrollX, float scrollY) {
    PointerEvent e{phase, x, y, WindowRenderer::kMousePointerId};
    e.button = button;
    e.scrollX = scrollX;
    e.scrollY = scrollY;
    return e;
  };
  struct Case {
    const char* what;
    SDL_Event event;
    std::vector<PointerEvent> pointers;
    std::vector<KeyCode> keys;
    std::string text;
  };
  const Case cases[] = {
      {"right press", mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), {pointer(PointerPhase::Down, 30, pressY, 1, 0, 0)}, {}, ""},
      {"middle release", mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE), {pointer(PointerPhase::Up, 30, pressY, 2, 0, 0)}, {}, ""},
      {"side button", mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1), {}, {}, ""},
      {"wheel away", wheel(0, 2.5f, SDL_MOUSEWHEEL_NORMAL), {pointer(PointerPhase::Scroll, 100, wheelY, 0, 0, 2.5f)}, {}, ""},
      {"flipped wheel", wheel(1, -1, SDL_MOUSEWHEEL_FLIPPED), {pointer(PointerPhase::Scroll, 100, wheelY, 0, -1, 1)}, {}, ""},
      {"typed text", text("关羽 a"), {}, {}, "关羽 a"},
      {"backspace", key(SDLK_BACKSPACE, 0), {}, {KeyCode::Backspace}, ""},
      {"held backspace", key(SDLK_BACKSPACE, 1), {}, {KeyCode::Backspace}, ""},
      {"return", key(SDLK_RETURN, 0), {}, {KeyCode::Return}, ""},
      {"keypad enter", key(SDLK_KP_ENTER, 0), {}, {KeyCode::Return}, ""},
      {"left", key(SDLK_LEFT, 0), {}, {KeyCode::LeftArrow}, ""},
      {"right", key(SDLK_RIGHT, 0), {}, {KeyCode::RightArrow}, ""},
      {"up", key(SDLK_UP, 0), {}, {KeyCode::UpArrow}, ""},
      {"down", key(SDLK_DOWN, 0), {}, {KeyCode::DownArrow}, ""},
      {"back key", key(SDLK_AC_BACK, 0), {}, {KeyCode::Escape}, ""},
      {"held escape", key(SDLK_ESCAPE, 1), {}, {}, ""},
      {"a letter key", key(SDLK_a, 0), {}, {}, ""},
  };
  for (const Case& c : cases) {
    Send(c.event);
    EXPECT_EQ(Pointers(), c.pointers) << c.what;
    EXPECT_EQ(Input::KeysDown(), c.keys) << c.what;
    EXPECT_EQ(Input::TypedText(), c.text) << c.what;
  }
}

// Keys pressed on the X server's keyboard reach the game as typed text and editing keys (SDL's
// text input is on).
TEST_F(WindowRendererTest, KeysTypedOnTheDisplayArriveAsTextAndEditingKeys) {
  if (!VirtualDisplay::ToolsInstalled()) GTEST_SKIP() << VirtualDisplay::kInputTool << " is missing (package xdotool)";
  const unsigned long id = display_->FindWindow("kingdoms test");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(display_->MovePointer(id, 10, 10));  // the keyboard goes to the window under the pointer
  ASSERT_TRUE(display_->Type("Zhao Yun"));
  ASSERT_TRUE(display_->PressKey("BackSpace"));
  ASSERT_TRUE(display_->PressKey("Return"));
  const Arrived arrived = TakeInputUntil([](const Arrived& a) { return a.keys.size() >= 2; });
  EXPECT_EQ(arrived.text, "Zhao Yun");
  EXPECT_EQ(arrived.keys, (std::vector<KeyCode>{KeyCode::Backspace, KeyCode::Return}));
}

// The wheel turned on the display scrolls where the pointer is: away from the user is positive.
TEST_F(WindowRendererTest, TheWheelOnTheDisplayScrollsAtThePointer) {
  if (!VirtualDisplay::ToolsInstalled()) GTEST_SKIP() << VirtualDisplay::kInputTool << " is missing (package xdotool)";
  const unsigned long id = display_->FindWindow("kingdoms test");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(display_->Click(id, 30, 40, 4));
  ASSERT_TRUE(display_->Click(id, 30, 40, 5));
  const std::vector<PointerEvent> scrolls =
      TakeInputUntil([](const Arrived& a) { return a.pointers.size() >= 2; }).pointers;
  ASSERT_EQ(scrolls.size(), 2u);
  const float y = float(testing::kSceneHeight - 1 - 40);
  EXPECT_EQ(scrolls[0], (PointerEvent{PointerPhase::Scroll, 30, y, WindowRenderer::kMousePointerId, 0, 0, 1}));
  EXPECT_EQ(scrolls[1], (PointerEvent{PointerPhase::Scroll, 30, y, WindowRenderer::kMousePointerId, 0, 0, -1}));
}

// A frame of another size than the window is shown scaled, with bars where the shapes differ; a
// click and the wheel land where the frame shows under the pointer.
TEST_F(WindowRendererTest, APointerOnAScaledFrameLandsWhereItShows) {
  if (!VirtualDisplay::ToolsInstalled()) GTEST_SKIP() << VirtualDisplay::kInputTool << " is missing (package xdotool)";
  struct Case {
    const char* what;
    int frameWidth;
    int frameHeight;
    WindowPoint at;      // in the window (480 × 320), from the top-left
    float x, yFromTop;  // in the frame
  };
  const Case cases[] = {
      {"twice the window", 960, 640, {10, 20}, 20, 40},
      {"square, bars at the sides", 480, 480, {80 + 160, 80}, 240, 120},
  };
  const unsigned long id = display_->FindWindow("kingdoms test");
  ASSERT_NE(id, 0u);
  for (const Case& c : cases) {
    window->BeginFrame(c.frameWidth, c.frameHeight, Color::Black());
    window->EndFrame();
    ASSERT_TRUE(display_->Click(id, c.at.x, c.at.y));
    ASSERT_TRUE(display_->Click(id, c.at.x, c.at.y, 4));
    const std::vector<PointerEvent> events =
        TakeInputUntil([](const Arrived& a) { return a.pointers.size() >= 3; }).pointers;
    ASSERT_EQ(events.size(), 3u) << c.what;
    const float y = float(c.frameHeight - 1) - c.yFromTop;
    EXPECT_EQ(events[0], (PointerEvent{PointerPhase::Down, c.x, y, WindowRenderer::kMousePointerId})) << c.what;
    EXPECT_EQ(events[1], (PointerEvent{PointerPhase::Up, c.x, y, WindowRenderer::kMousePointerId})) << c.what;
    EXPECT_EQ(events[2], (PointerEvent{PointerPhase::Scroll, c.x, y, WindowRenderer::kMousePointerId, 0, 0, 1}))
        << c.what;
  }
}

// A notch asked for on the command line stays where it is when the window changes size.
TEST_F(WindowRendererTest, AResizeKeepsTheSafeAreasDistancesFromTheEdges) {
  struct Case {
    const char* what;
    ScreenRect before;  // on a 480 × 320 screen
    int width;
    int height;
    ScreenRect after;
  };
  const Case cases[] = {
      {"whole screen", {0, 0, 480, 320}, 800, 600, {0, 0, 800, 600}},
      {"notch left and right", {40, 0, 400, 320}, 800, 600, {40, 0, 720, 600}},
      {"bars at top and bottom", {0, 10, 480, 280}, 640, 360, {0, 10, 640, 320}},
      {"too small for the notches", {40, 0, 400, 320}, 60, 50, {0, 0, 60, 50}},
  };
  for (const Case& c : cases) {
    Screen::SetSize(480, 320);
    Screen::SetSafeArea(c.before);
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resize.window.data1 = c.width;
    resize.window.data2 = c.height;
    Send(resize);
    EXPECT_EQ(Screen::Width(), c.width) << c.what;
    EXPECT_EQ(Screen::Height(), c.height) << c.what;
    EXPECT_EQ(Screen::SafeArea(), c.after) << c.what;
  }
}

TEST_F(WindowRendererTest, BackKeyResizeAndCloseReachTheDevice) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_ESCAPE;
  Send(key);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 800;
  resize.window.data2 = 600;
  Send(resize);
  EXPECT_EQ(Screen::Width(), 800);
  EXPECT_EQ(Screen::Height(), 600);
  EXPECT_FALSE(Application::IsQuitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Send(quit);
  EXPECT_TRUE(Application::IsQuitRequested());
}

}  // namespace
}  // namespace kingdoms
