#include "platform/render/window_renderer.h"

#include <SDL.h>

#include "platform/device/application.h"
#include "platform/device/input.h"
#include "platform/device/screen.h"
#include "platform/render/sdl_drawing.h"

namespace kingdoms {

struct WindowRenderer::Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlDrawing> drawing;
  int frameWidth = 0;
  int frameHeight = 0;

  ~Window() {
    drawing.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last subsystem closed: let SDL release what it keeps for the process (its message bus
    // connection among others).
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
};

Result<std::unique_ptr<WindowRenderer>> WindowRenderer::Open(const std::string& title, int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Status::Error(std::string("no display: ") + SDL_GetError());
  auto window = std::make_unique<Window>();
  window->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, width),
                                    std::max(1, height), SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (window->window == nullptr) return Status::Error(std::string("cannot open a window: ") + SDL_GetError());
  bool accelerated = true;
  window->renderer = SDL_CreateRenderer(window->window, -1, SDL_RENDERER_ACCELERATED);
  if (window->renderer == nullptr) {
    accelerated = false;
    window->renderer = SDL_CreateRenderer(window->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (window->renderer == nullptr) return Status::Error(std::string("cannot draw in the window: ") + SDL_GetError());
  window->drawing = std::make_unique<SdlDrawing>(window->renderer);
  auto renderer = std::unique_ptr<WindowRenderer>(new WindowRenderer(std::move(window)));
  renderer->accelerated_ = accelerated;
  return renderer;
}

WindowRenderer::WindowRenderer(std::unique_ptr<Window> window) : window_(std::move(window)) {}
WindowRenderer::~WindowRenderer() = default;

void WindowRenderer::BeginFrame(int width, int height, Color background) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width != window_->frameWidth || height != window_->frameHeight) {
    SDL_RenderSetLogicalSize(window_->renderer, width, height);
    window_->frameWidth = width;
    window_->frameHeight = height;
  }
  window_->drawing->BeginFrame(width, height, background);
}

void WindowRenderer::Draw(const DrawBatch& batch) { window_->drawing->Draw(batch); }

void WindowRenderer::EndFrame() {
  if (keepFrames_) lastFrame_ = window_->drawing->ReadPixels();
  SDL_RenderPresent(window_->renderer);
}

void WindowRenderer::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) Feed(event);
}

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
  if (down) fingers_[finger] = id;
  return id;
}

void WindowRenderer::Feed(const SDL_Event& event) {
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_->window, &windowWidth, &windowHeight);
  // Window pixels (y down) to frame pixels (y up); the frame may be scaled to the window.
  auto toScreen = [&](float x, float y) {
    const float sx = window_->frameWidth > 0 && windowWidth > 0 ? float(window_->frameWidth) / float(windowWidth) : 1;
    const float sy = window_->frameHeight > 0 && windowHeight > 0 ? float(window_->frameHeight) / float(windowHeight) : 1;
    const float height = window_->frameHeight > 0 ? float(window_->frameHeight) : float(windowHeight);
    return std::pair<float, float>{x * sx, height - 1 - y * sy};
  };
  switch (event.type) {
    case SDL_QUIT:
      Application::Quit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) Application::Quit();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Screen::SetSize(event.window.data1, event.window.data2);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      const auto [x, y] = toScreen(float(event.button.x), float(event.button.y));
      Input::PushPointer({event.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, x, y, kMousePointerId});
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
      if (event.type == SDL_FINGERUP) fingers_.erase(event.tfinger.fingerId);
      const auto [x, y] = toScreen(event.tfinger.x * float(windowWidth), event.tfinger.y * float(windowHeight));
      const PointerPhase phase = down ? PointerPhase::Down : event.type == SDL_FINGERUP ? PointerPhase::Up : PointerPhase::Move;
      Input::PushPointer({phase, x, y, id});
      break;
    }
    case SDL_KEYDOWN:
      if (event.key.repeat == 0 && (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK)) {
        Input::PushKeyDown(KeyCode::Escape);
      }
      break;
    default:
      break;
  }
}

}  // namespace kingdoms
