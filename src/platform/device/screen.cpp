/*
 * Holds the screen's figures in one process-wide state, built from the defaults on first use. The
 * getters return copies made under the same mutex that the setters hold while they write.
 */
#include "platform/device/screen.h"

#include <mutex>
#include <string>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

struct ScreenState {
  std::mutex mutex;
  int width = Screen::kDefaultWidth;
  int height = Screen::kDefaultHeight;
  ScreenRect safeArea{0, 0, Screen::kDefaultWidth, Screen::kDefaultHeight};
  float dpi = Screen::kDefaultDpi;
};

ScreenState& State() {
  static ScreenState state;
  return state;
}

}  // namespace

int Screen::Width() {
  std::lock_guard lock(State().mutex);
  return State().width;
}

int Screen::Height() {
  std::lock_guard lock(State().mutex);
  return State().height;
}

ScreenRect Screen::SafeArea() {
  std::lock_guard lock(State().mutex);
  return State().safeArea;
}

float Screen::Dpi() {
  std::lock_guard lock(State().mutex);
  return State().dpi;
}

void Screen::SetSize(int width, int height) {
  // Checked and logged before the lock is taken: Write calls subscribers directly, and one that
  // read the screen would block on this non-recursive mutex.
  if (width <= 0 || height <= 0) {
    PlatformLog::Write(LogType::Warning, "Screen: ignored the size " + std::to_string(width) + "x" +
                                             std::to_string(height));
    return;
  }
  ScreenState& state = State();
  std::lock_guard lock(state.mutex);
  state.width = width;
  state.height = height;
  // Changed under the same lock as the size, so no reader can get in between the two updates.
  state.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
}

void Screen::SetSafeArea(ScreenRect area) {
  std::lock_guard lock(State().mutex);
  State().safeArea = area;
}

void Screen::SetDpi(float dpi) {
  std::lock_guard lock(State().mutex);
  State().dpi = dpi;
}

void Screen::Reset() {
  // The fields are reset one by one because a struct that holds a mutex cannot be assigned.
  ScreenState& state = State();
  std::lock_guard lock(state.mutex);
  state.width = kDefaultWidth;
  state.height = kDefaultHeight;
  state.safeArea = {0, 0, kDefaultWidth, kDefaultHeight};
  state.dpi = kDefaultDpi;
}

}  // namespace kingdoms
