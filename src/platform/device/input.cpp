/*
 * Collects input from any thread in a pending batch and gives it to the main thread one frame at a
 * time. The Push functions append under the mutex, and BeginFrame swaps the pending batch with the
 * emptied frame batch. The getters then read the frame batch without locking, which holds only
 * while they and BeginFrame stay on the main thread.
 */
#include "platform/device/input.h"

#include <algorithm>
#include <mutex>

namespace kingdoms {
namespace {

struct Batch {
  std::vector<KeyCode> keysDown;
  std::vector<PointerEvent> pointers;
  std::string text;
};

struct InputState {
  std::mutex mutex;
  Batch pending;  // guarded by mutex
  Batch frame;    // main thread only
};

InputState& State() {
  static InputState state;
  return state;
}

}  // namespace

void Input::PushKeyDown(KeyCode key) {
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  state.pending.keysDown.push_back(key);
}

void Input::PushPointer(const PointerEvent& event) {
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  state.pending.pointers.push_back(event);
}

void Input::PushText(const std::string& utf8) {
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  state.pending.text += utf8;
}

void Input::BeginFrame() {
  InputState& state = State();
  // Cleared before the swap, because this batch becomes the new pending one and old input would
  // otherwise come back a frame later. No lock is needed yet, as other threads touch only pending.
  state.frame.keysDown.clear();
  state.frame.pointers.clear();
  state.frame.text.clear();
  // Swapping keeps both batches' storage, so a steady frame loop does not allocate.
  std::lock_guard lock(state.mutex);
  std::swap(state.pending, state.frame);
}

bool Input::GetKeyDown(KeyCode key) {
  const std::vector<KeyCode>& keys = State().frame.keysDown;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Returns a reference into the frame batch, whose contents the next BeginFrame replaces.
const std::vector<PointerEvent>& Input::PointerEvents() { return State().frame.pointers; }
const std::string& Input::TypedText() { return State().frame.text; }
const std::vector<KeyCode>& Input::KeysDown() { return State().frame.keysDown; }

void Input::ResetForTests() {
  InputState& state = State();
  std::lock_guard lock(state.mutex);
  state.pending = {};
  state.frame = {};
}

}  // namespace kingdoms
