// VirtualDisplay: a test's own X display (an Xvfb server it starts and stops), and the X tools
// that act on the display's windows as a user would: find a window by its title, move the
// mouse and press its left button, type, resize a window, and read back the pixels a window shows.
//
// The tools are Debian's xdotool (real X input through the server's test extension, so events
// reach a program the same way a user's do) and xwd (the window's contents as the X server holds
// them). The tools return once the server has their requests, which it carries out in order; a
// test waits for the program's answer by looking at its window. Test programs run side by side, so Start tries display numbers derived from the process
// id until a server starts: a server that finds its number taken exits at once.
//
// Thread-safety: none; one test thread uses it. The server is stopped on destruction.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kingdoms::testing {

class VirtualDisplay {
 public:
  static constexpr const char* kServer = "/usr/bin/Xvfb";
  static constexpr const char* kInputTool = "/usr/bin/xdotool";
  static constexpr const char* kCaptureTool = "/usr/bin/xwd";

  // Whether the server, and the server with both tools, are installed.
  static bool ServerInstalled();
  static bool ToolsInstalled();

  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay() { Stop(); }

  // Starts a server with one screen of `width` × `height` pixels; false when none starts.
  bool Start(int width = 1280, int height = 800);
  void Stop();
  // The display name (":123") for DISPLAY; empty before Start.
  const std::string& display() const { return display_; }

  // The id of a visible window whose title is exactly `title`, 0 when there is none.
  unsigned long FindWindow(const std::string& title) const;
  // Moves the pointer to (x, y) pixels from the window's top-left corner.
  bool MovePointer(unsigned long window, int x, int y) const;
  // Moves the pointer to (x, y) in the window, then presses and releases a button: 1 the left,
  // 2 the middle, 3 the right; 4 and 5 are a step of the wheel away from and towards the user.
  bool Click(unsigned long window, int x, int y, int button = 1) const;
  // Moves the pointer to (x, y) pixels from the screen's top-left corner.
  bool MovePointerOnScreen(int x, int y) const;
  bool Resize(unsigned long window, int width, int height) const;
  // Types `text` (keys of the server's keyboard map) and presses the key named `key` (an X key
  // name: "BackSpace", "Return", "Left"), into the window that has the keyboard (the one under
  // the pointer, as no window manager runs).
  bool Type(const std::string& text) const;
  bool PressKey(const std::string& key) const;

  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top, alpha 255
  };
  // What the window shows now; empty when it cannot be read.
  Picture Capture(unsigned long window) const;

 private:
  struct ToolRun {
    int exitCode = -1;
    std::string output;
  };
  ToolRun Run(const std::vector<std::string>& args) const;

  pid_t pid_ = -1;
  std::string display_;
};

// The pixels of an X window dump (the format xwd writes) as RGBA8; empty when the dump is not a
// true-colour picture of 24 or 32 bits per pixel.
VirtualDisplay::Picture DecodeWindowDump(const std::string& bytes);

}  // namespace kingdoms::testing
