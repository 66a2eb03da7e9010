// HostDisplay: what the client host shows and where: nothing (headless), a PNG picture of the
// frame after a number of frames (--screenshot), or a window (--window); and the screen size and
// safe area the UI lays out for (--screen, --safe-area).
//
// The immediate-mode GUI's labels are drawn with the GUI font (a font with Chinese glyphs, read
// from a file before any bundle is loaded: --gui-font, by default WenQuanYi Micro Hei from the
// Debian package fonts-wqy-microhei).
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "platform/base/status.h"

namespace kingdoms {

class Player;

struct DisplayOptions {
  std::string screenshot;  // PNG file; empty: no picture
  int frames = 1;          // frames run before the picture is taken
  bool window = false;
  std::string screen;    // "WxH"
  std::string safeArea;  // "x,y,w,h", pixels from the bottom-left
  std::string guiFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
};

void AddDisplayOptions(CLI::App& app, DisplayOptions& options);
// Sets the screen's size and safe area from --screen and --safe-area; an error names the option
// that describes no screen. Call it before anything is written (it is part of the command line).
Status ApplyScreenOptions(const DisplayOptions& options);

class HostDisplay {
 public:
  // Attaches the renderer the options ask for to `player`; an error when the window cannot open.
  static Result<std::unique_ptr<HostDisplay>> Open(const DisplayOptions& options, Player& player);
  ~HostDisplay();

  bool takesScreenshot() const;
  // Runs the frames of a screenshot on the deterministic clock and writes the picture.
  Status RunScreenshot(Player& player);

 private:
  struct Parts;
  explicit HostDisplay(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace kingdoms
