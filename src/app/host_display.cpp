/*
 * Turns the display options into global screen state and a renderer attached to a player.
 * ApplyScreenOptions has to run first, because HostDisplay::Open sizes its window from Screen.
 * Open then picks a window, a software renderer or nothing, and hooks the drawing into the
 * player's frames. The player must outlive the display, whose destructor may still call it.
 */
#include "app/host_display.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/player.h"
#include "platform/device/screen.h"
#include "platform/render/frame_drawing.h"
#include "platform/render/gui_drawing.h"
#include "platform/render/software_renderer.h"
#include "platform/ui/ui_system.h"
#include "platform/render/window_renderer.h"
#include "platform/text/dynamic_font.h"

namespace kingdoms {
namespace {

// A fixed step makes the simulated time depend on the frame count alone: 40 frames advance it by
// 40/60, about 0.67 s.
constexpr double kScreenshotFrameSeconds = 1.0 / 60;

}  // namespace

Status ApplyScreenOptions(const DisplayOptions& options) {
  if (!options.screen.empty()) {
    int width = 0, height = 0;
    char end = 0;
    // The trailing %c catches leftovers: 1280x720 converts two items, 1280x720x converts three and
    // is refused. %d accepts a minus sign, so the values are checked too.
    if (std::sscanf(options.screen.c_str(), "%dx%d%c", &width, &height, &end) != 2 || width <= 0 || height <= 0) {
      return Status::Error("--screen wants WIDTHxHEIGHT, such as 1280x720");
    }
    Screen::SetSize(width, height);
  }
  if (!options.safeArea.empty()) {
    float x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    // Measured against the size set just above, or the current one without --screen. The area may
    // touch the edges: on a width of 1280, x + w = 1280 passes and 1281 fails.
    if (std::sscanf(options.safeArea.c_str(), "%f,%f,%f,%f%c", &x, &y, &w, &h, &end) != 4 || x < 0 || y < 0 ||
        w <= 0 || h <= 0 || x + w > Screen::Width() || y + h > Screen::Height()) {
      return Status::Error("--safe-area wants x,y,width,height inside the screen");
    }
    Screen::SetSafeArea({x, y, w, h});
  }
  return Status::Ok();
}

namespace {

std::shared_ptr<FontSource> OpenGuiFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = DynamicFont::Open(path, SharedBytes::FromVector(std::move(bytes)));
  // A font that does not open is not fatal: the null goes into GuiStyle and the display still
  // opens.
  if (!font.ok()) {
    std::fprintf(stderr, "kingdoms: no GUI font (%s); GUI labels stay blank\n", font.error().c_str());
    return nullptr;
  }
  return font.value();
}

}  // namespace

// At most one of software and window is set, neither when headless. Members are destroyed in
// reverse order, so drawing goes first, while the gui and the renderer it refers to still exist. A
// pumpHook of 0 means that no hook was added.
struct HostDisplay::Parts {
  std::string screenshot;
  int frames = 1;
  std::unique_ptr<SoftwareRenderer> software;
  std::unique_ptr<WindowRenderer> window;
  std::unique_ptr<GuiDrawing> gui;
  std::unique_ptr<FrameDrawing> drawing;
  int pumpHook = 0;
  Player* player = nullptr;
};

void AddDisplayOptions(CLI::App& app, DisplayOptions& options) {
  CLI::Option* screenshot =
      app.add_option("--screenshot", options.screenshot, "write what the UI shows after --frames frames as a PNG file");
  app.add_option("--frames", options.frames, "frames to run before the screenshot")
      ->check(CLI::PositiveNumber)
      ->needs(screenshot);
  app.add_flag("--window", options.window, "show the UI in a window")->excludes(screenshot);
  app.add_option("--screen", options.screen, "screen size in pixels, WIDTHxHEIGHT (default 1280x720)");
  app.add_option("--safe-area", options.safeArea, "safe area x,y,width,height in pixels from the bottom-left");
  app.add_option("--gui-font", options.guiFont, "font file of the immediate-mode GUI (Chinese glyphs)");
}

Result<std::unique_ptr<HostDisplay>> HostDisplay::Open(const DisplayOptions& options, Player& player) {
  // Repeats the command line's exclusion for callers that fill DisplayOptions themselves.
  if (!options.screenshot.empty() && options.window) return Status::Error("--screenshot and --window exclude each other");
  auto parts = std::make_unique<Parts>();
  parts->player = &player;
  parts->screenshot = options.screenshot;
  parts->frames = options.frames;
  Renderer* renderer = nullptr;
  if (options.window) {
    auto window = WindowRenderer::Open("kingdoms", Screen::Width(), Screen::Height());
    if (!window.ok()) return window.status();
    parts->window = std::move(window.value());
    renderer = parts->window.get();
  } else if (!options.screenshot.empty()) {
    parts->software = std::make_unique<SoftwareRenderer>();
    renderer = parts->software.get();
  }
  if (renderer != nullptr) {
    parts->gui = std::make_unique<GuiDrawing>(GuiStyle{OpenGuiFont(options.guiFont), 20, Color::White()});
    parts->drawing = std::make_unique<FrameDrawing>(player, *renderer);
    GuiDrawing* gui = parts->gui.get();
    parts->drawing->AddLayer(0, [](Renderer& r, int, int) {
      // Looked up at each draw, so a UI system created after Open is still found, and none at all
      // draws nothing.
      if (const UiSystem* ui = UiSystem::Current()) ui->DrawBatches(r);
    });
    parts->drawing->AddLayer(FrameDrawing::kGuiLayer,
                             [gui, &player](Renderer& r, int width, int height) { gui->Draw(player.gui(), r, width, height); });
  }
  if (parts->window != nullptr) {
    // Events that arrive during a frame are queued for the next one's input.
    WindowRenderer* window = parts->window.get();
    parts->pumpHook = player.AddPhaseHook(Player::Phase::Draw, [window] { window->PumpEvents(); });
  }
  return std::unique_ptr<HostDisplay>(new HostDisplay(std::move(parts)));
}

HostDisplay::HostDisplay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

HostDisplay::~HostDisplay() {
  // The hook holds a raw pointer to the window, so it is removed here, before parts_ destroys the
  // window.
  if (parts_->pumpHook != 0) parts_->player->RemovePhaseHook(parts_->pumpHook);
}

bool HostDisplay::takesScreenshot() const { return parts_->software != nullptr; }

// Call it only when takesScreenshot() is true; in the other modes software is null.
Status HostDisplay::RunScreenshot(Player& player) {
  player.StepFrames(parts_->frames, kScreenshotFrameSeconds);
  return parts_->software->WritePng(parts_->screenshot);
}

}  // namespace kingdoms
