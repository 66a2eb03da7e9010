/*
 * Shows frames in an SDL window and turns that window's events into input, screen and quit calls.
 * Open builds the window, its renderer and the drawing object in that order, and Window's
 * destructor undoes them in reverse. A frame runs from BeginFrame through Draw to EndFrame, which
 * presents it. PumpEvents empties SDL's queue into Feed, which relies on the frame size that
 * BeginFrame last stored to place pointers, so drawing and input share that state.
 */
#include "platform/render/window_renderer.h"

#include <SDL.h>

#include <optional>

#include "platform/device/application.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/render/sdl_drawing.h"

namespace kingdoms {
namespace {

// The pointer button number of an SDL mouse button (0 left, 1 right, 2 middle); -1 for others.
int PointerButton(std::uint8_t button) {
  // SDL numbers the middle button before the right one, so the values are mapped one by one.
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// Keys without a case give no value and Feed drops them. Letters need none, as they arrive
// separately as text events.
std::optional<KeyCode> KeyFor(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return KeyCode::Escape;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    default:
      return std::nullopt;
  }
}

// The screen takes the window's new size. A safe area narrower than the screen (a notch the
// command line asked for) keeps its distances from the four edges while they fit; otherwise the
// safe area is the whole window.
void ResizeScreen(int width, int height) {
  if (width <= 0 || height <= 0) return;  // a minimised window: the screen keeps its size
  const float oldWidth = float(Screen::Width()), oldHeight = float(Screen::Height());
  const ScreenRect safe = Screen::SafeArea();
  // The margins are measured before SetSize replaces the old size. On a 480-wide screen, a safe
  // area at x 40 and 400 wide leaves 40 on the right; at 800 wide it becomes 800 - 40 - 40 = 720.
  const float right = oldWidth - safe.x - safe.width, top = oldHeight - safe.y - safe.height;
  Screen::SetSize(width, height);
  const ScreenRect kept{safe.x, safe.y, float(width) - safe.x - right, float(height) - safe.y - top};
  // At 60 wide the same margins would leave -20, so the safe area is not restored.
  if (kept.width > 0 && kept.height > 0) Screen::SetSafeArea(kept);
}

}  // namespace

// Owns the SDL objects. Open fills it step by step, so a pointer may still be null when it is
// destroyed.
struct WindowRenderer::Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlDrawing> drawing;
  // The size last given to SDL as the logical size; 0 until the first BeginFrame.
  int frameWidth = 0;
  int frameHeight = 0;

  ~Window() {
    // The drawing object was built on the renderer, and the renderer on the window, so they go in
    // this order.
    drawing.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    // Balances the SDL_InitSubSystem call in Open.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last subsystem closed: let SDL release what it keeps for the process (its message bus
    // connection among others).
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
};

Result<std::unique_ptr<WindowRenderer>> WindowRenderer::Open(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Status::Error(std::string("no display: ") + SDL_GetError());
  // Created as soon as the video subsystem is up, so each error return below closes whatever
  // exists by then. If the start-up itself fails there is nothing to undo.
  auto window = std::make_unique<Window>();
  // A zero or negative size is raised to one pixel.
  window->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, width),
                                    std::max(1, height), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  // The error text is copied into the result before the Window is destroyed, so the clean-up calls
  // cannot replace it.
  if (window->window == nullptr) return Status::Error(std::string("cannot open a window: ") + SDL_GetError());
  bool accelerated = true;
  window->renderer = SDL_CreateRenderer(window->window, -1, SDL_RENDERER_ACCELERATED);
  // Without an accelerated renderer the software one is tried, and only the failure of both is an
  // error.
  if (window->renderer == nullptr) {
    accelerated = false;
    window->renderer = SDL_CreateRenderer(window->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (window->renderer == nullptr) return Status::Error(std::string("cannot draw in the window: ") + SDL_GetError());
  window->drawing = std::make_unique<SdlDrawing>(window->renderer);
  // The constructor is private, which rules out make_unique.
  auto renderer = std::unique_ptr<WindowRenderer>(new WindowRenderer(std::move(window)));
  renderer->accelerated_ = accelerated;
  return renderer;
}

WindowRenderer::WindowRenderer(std::unique_ptr<Window> window) : window_(std::move(window)) {}
// Defined here because destroying window_ needs the complete Window type, which the header only
// declares.
WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::BeginFrame(int width, int height, Color background) {
  width = std::max(1, width);
  height = std::max(1, height);
  // The logical size sets the scaling and bars as well as the mouse coordinates SDL reports, so it
  // is renewed only when the frame size changes.
  if (width != window_->frameWidth || height != window_->frameHeight) {
    SDL_RenderSetLogicalSize(window_->renderer, width, height);
    window_->frameWidth = width;
    window_->frameHeight = height;
  }
  window_->drawing->BeginFrame(width, height, background);
}

void WindowRenderer::Draw(const DrawBatch& batch) { window_->drawing->Draw(batch); }

void WindowRenderer::EndFrame() {
  // The pixels are read before presenting, since SDL does not promise the back buffer's contents
  // afterwards.
  if (keepFrames_) lastFrame_ = window_->drawing->ReadPixels();
  SDL_RenderPresent(window_->renderer);
}

void WindowRenderer::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) Feed(event);
}

// A finger already known keeps its id. Otherwise the search starts at 0 and scans the map again
// for each candidate until one is unused: with 0 and 2 taken, the new finger gets 1.
int WindowRenderer::FingerPointer(std::int64_t finger, bool down) {
  auto it = fingers_.find(finger);
  if (it != fingers_.end()) return it->second;
  int id = 0;
  bool taken = true;
  while (taken) {
    taken = false;
    for (const auto& [f, used] : fingers_) taken = taken || used == id;
    if (taken) ++id;
  }
  // Only a press records the finger. A motion or release from an unknown finger gets a free id for
  // that one event, leaving no entry behind.
  if (down) fingers_[finger] = id;
  return id;
}

void WindowRenderer::Feed(const SDL_Event& event) {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_->window, &windowWidth, &windowHeight);
  // SDL's renderer knows the frame's size and hands mouse positions in frame pixels and touch
  // positions as fractions of the frame (y down); the screen counts y up from the bottom.
  const float frameWidth = float(window_->frameWidth > 0 ? window_->frameWidth : windowWidth);
  // Before the first frame there is no frame size, so the window's own size stands in.
  const float frameHeight = float(window_->frameHeight > 0 ? window_->frameHeight : windowHeight);
  // The last row maps to 0: in a frame 320 high, y 20 from the top becomes 320 - 1 - 20 = 299.
  auto toScreen = [&](float x, float y) { return std::pair<float, float>{x, frameHeight - 1 - y}; };
  switch (event.type) {
    case SDL_QUIT:
      Application::Quit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) Application::Quit();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) ResizeScreen(event.window.data1, event.window.data2);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = PointerButton(event.button.button);
      // The touch already arrives as a finger event, so its mouse copy would count it twice.
      if (event.button.which == SDL_TOUCH_MOUSEID || button < 0) break;
      const auto [x, y] = toScreen(float(event.button.x), float(event.button.y));
      PointerEvent pointer{event.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, x, y,
                           kMousePointerId};
      pointer.button = button;
      Input::PushPointer(pointer);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
      // A flipped wheel reports reversed amounts; the sign restores the usual direction, so -1
      // becomes 1.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      // The wheel's position is the one SDL leaves in window pixels.
      float frameX = 0, frameY = 0;
      // In a 480 × 320 window showing a 960 × 640 frame, window position (10, 20) becomes (20,
      // 40).
      SDL_RenderWindowToLogical(window_->renderer, event.wheel.mouseX, event.wheel.mouseY, &frameX, &frameY);
      const auto [x, y] = toScreen(frameX, frameY);
      PointerEvent wheel{PointerPhase::Scroll, x, y, kMousePointerId};
      // The precise amounts keep fractions of a step, such as 2.5, that the whole-number fields
      // would lose.
      wheel.scrollX = flip * event.wheel.preciseX;
      wheel.scrollY = flip * event.wheel.preciseY;
      Input::PushPointer(wheel);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      const auto [x, y] = toScreen(float(event.motion.x), float(event.motion.y));
      Input::PushPointer({PointerPhase::Move, x, y, kMousePointerId});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const bool down = event.type == SDL_FINGERDOWN;
      const int id = FingerPointer(event.tfinger.fingerId, down);
      // Erased after the lookup, so the release still carries the finger's id and the next finger
      // can reuse it.
      if (event.type == SDL_FINGERUP) fingers_.erase(event.tfinger.fingerId);
      // A touch a quarter of the way down a frame 320 high is at 80 from the top, so y is 239.
      const auto [x, y] = toScreen(event.tfinger.x * frameWidth, event.tfinger.y * frameHeight);
      const PointerPhase phase = down ? PointerPhase::Down : event.type == SDL_FINGERUP ? PointerPhase::Up : PointerPhase::Move;
      Input::PushPointer({phase, x, y, id});
      break;
    }
    case SDL_KEYDOWN:
      if (const std::optional<KeyCode> key = KeyFor(event.key.keysym.sym)) {
        // A held editing key repeats (a held backspace keeps deleting); the back key does not.
        if (event.key.repeat == 0 || *key != KeyCode::Escape) Input::PushKeyDown(*key);
      }
      break;
    case SDL_TEXTINPUT:
      Input::PushText(event.text.text);
      break;
    default:
      break;
  }
}

}  // namespace kingdoms
