// The screen of the device: its size in pixels, the safe area (the part not covered by notches,
// rounded corners or system bars) and its density.
//
// Screen coordinates are pixels with the origin at the bottom-left corner and y pointing up; the
// safe area and the pointer positions of Input use the same space.
//
// The host sets the figures when the window or the device reports them; tests set them directly.
// Defaults: 1280 x 720 pixels, the safe area covering the whole screen, 96 dots per inch.
//
// Thread-safety: every function may be called from any thread (the host may report a resize on
// its own thread); readers get a consistent copy.
#pragma once

namespace kingdoms {

struct ScreenRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  bool operator==(const ScreenRect&) const = default;
};

class Screen {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;
  static constexpr float kDefaultDpi = 96;

  static int Width();
  static int Height();
  static ScreenRect SafeArea();
  static float Dpi();

  // Sets the size and resets the safe area to the whole screen; set a narrower safe area after.
  // A size that is not positive in both directions (a minimised window) is ignored with a
  // warning, so that layouts never divide by a zero width.
  static void SetSize(int width, int height);
  static void SetSafeArea(ScreenRect area);
  static void SetDpi(float dpi);

  // Back to the defaults above.
  static void Reset();
};

}  // namespace kingdoms
