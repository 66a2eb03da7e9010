// The window under a virtual X display (Xvfb, started by the test): it shows the same picture as
// the software renderer, and its events reach the input queue, the screen and the quit request.
#include "platform/render/window_renderer.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device/application.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/render/render_test_support.h"
#include "platform/render/software_renderer.h"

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

// An Xvfb server, stopped at the end. Test programs run side by side, so each tries display
// numbers from one derived from its process id until a server starts: a server that finds its
// number taken exits at once.
class VirtualDisplay {
 public:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";

  static bool Installed() { return access(kProgram, X_OK) == 0; }

  bool Start() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int number = 100 + (static_cast<int>(getpid()) * 7 + attempt) % 800;
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      if (access(socket.c_str(), F_OK) == 0) continue;
      pid_ = fork();
      if (pid_ == 0) {
        const std::string name = ":" + std::to_string(number);
        execl(kProgram, kProgram, name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      // Up to five seconds for the server's socket, unless the server gives up first.
      for (int wait = 0; wait < 500; ++wait) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        if (access(socket.c_str(), F_OK) == 0) {
          display_ = ":" + std::to_string(number);
          return true;
        }
        usleep(10000);
      }
      if (pid_ > 0) Stop();
    }
    return false;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~VirtualDisplay() { Stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class WindowRendererTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!VirtualDisplay::Installed()) return;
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
    if (!VirtualDisplay::Installed()) {
      GTEST_SKIP() << VirtualDisplay::kProgram << " is missing (package xvfb): no window test";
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
