// Stepwise routines: work spread over frames, written as C++20 coroutines.
//
// A routine is a function returning Routine (or ValueRoutine<T>, which also hands out values
// with co_yield). It suspends on:
//   co_await NextFrame{};                  resumes in the next frame
//   co_await WaitForSeconds{s};            resumes in the first frame at or past s game seconds
//   co_await WaitForSecondsRealtime{s};    the same in real (unscaled) seconds
//   co_await WaitUntil{pred} / WaitWhile{pred};   checked once per frame; no wait when already met
//                                          (g++ 12 destroys a temporary operand of co_await twice
//                                          when the routine does not suspend: name the condition
//                                          first when its callable holds heap storage, such as a
//                                          captured string)
//   co_await op;                           any waitable: a type with `bool KeepWaiting()`
//   co_await OtherRoutine(...);            starts the nested routine and waits for its end
// Routines are started on a component (Component::StartRoutine), run at once to their first
// suspension and are then resumed by the frame loop after the per-frame steps. Stopping one
// destroys its frame and the frames of the routines it waits for. A routine's exception is logged
// and ends that routine (and the routines waiting for it, in turn).
//
// A ValueRoutine can also be driven by hand, like an iterator: MoveNext() runs it to its next
// suspension and Current() gives the last value it yielded.
//
// Thread-safety: main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kingdoms {

// The frame loop's clocks as routines see them (defined by the player).
int64_t RoutineFrameCount();
double RoutineGameTime();
double RoutineRealTime();
void ReportRoutineFailure(std::exception_ptr error);

template <class T>
concept Waitable = requires(T& t) {
  { t.KeepWaiting() } -> std::convertible_to<bool>;
};

struct RoutineWait {
  enum class Kind { Frame, GameTime, RealTime, Condition };
  Kind kind = Kind::Frame;
  int64_t frame = 0;  // the frame in which the routine suspended
  double until = 0;
  std::function<bool()> keepWaiting;

  // True when a routine suspended with this wait may continue now.
  bool IsOver() const;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().wait = {RoutineWait::Kind::Frame, RoutineFrameCount(), 0, {}};
  }
  void await_resume() const noexcept {}
};

struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().wait = {RoutineWait::Kind::GameTime, RoutineFrameCount(), RoutineGameTime() + seconds, {}};
  }
  void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().wait = {RoutineWait::Kind::RealTime, RoutineFrameCount(), RoutineRealTime() + seconds, {}};
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().wait = {RoutineWait::Kind::Condition, RoutineFrameCount(), 0, [c = condition] { return !c(); }};
  }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> condition;
  bool await_ready() const { return !condition(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    h.promise().wait = {RoutineWait::Kind::Condition, RoutineFrameCount(), 0, condition};
  }
  void await_resume() const noexcept {}
};

template <class T>
class BasicRoutine;

// The part of every routine's promise that the scheduler works with.
class RoutinePromiseBase {
 public:
  std::coroutine_handle<> self;
  RoutineWait wait;
  RoutinePromiseBase* parent = nullptr;  // the routine waiting for this one
  RoutinePromiseBase* child = nullptr;   // the routine this one waits for
  std::exception_ptr error;

  // The innermost routine of the chain that starts here: the one whose wait decides.
  RoutinePromiseBase* Leaf() {
    RoutinePromiseBase* p = this;
    while (p->child != nullptr) p = p->child;
    return p;
  }
  bool Done() const { return self.done(); }

  std::suspend_always initial_suspend() noexcept { return {}; }
  auto final_suspend() noexcept {
    struct FinalAwaiter {
      RoutinePromiseBase* promise;
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
        if (promise->parent != nullptr) return promise->parent->self;
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    return FinalAwaiter{this};
  }
  void unhandled_exception() noexcept { error = std::current_exception(); }

  // Every co_await goes through here: routines nest, waitables become per-frame checks, and the
  // awaitables above pass through.
  template <class U>
  auto await_transform(BasicRoutine<U>&& nested);
  template <class A>
  decltype(auto) await_transform(A&& awaitable) {
    using Plain = std::remove_cvref_t<A>;
    if constexpr (Waitable<Plain>) {
      return WaitUntil{[&awaitable] { return !awaitable.KeepWaiting(); }};
    } else {
      return std::forward<A>(awaitable);
    }
  }
};

template <class T>
class RoutinePromise : public RoutinePromiseBase {
 public:
  std::optional<T> current;

  BasicRoutine<T> get_return_object();
  std::suspend_always yield_value(T value) {
    current = std::move(value);
    wait = {RoutineWait::Kind::Frame, RoutineFrameCount(), 0, {}};
    return {};
  }
  void return_void() noexcept {}
};

template <>
class RoutinePromise<void> : public RoutinePromiseBase {
 public:
  BasicRoutine<void> get_return_object();
  void return_void() noexcept {}
};

// An owned, not yet scheduled routine. Move-only; destroying it destroys the routine's frame.
template <class T>
class BasicRoutine {
 public:
  using promise_type = RoutinePromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  BasicRoutine() = default;
  explicit BasicRoutine(Handle h) : handle_(h) {}
  BasicRoutine(BasicRoutine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  BasicRoutine& operator=(BasicRoutine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~BasicRoutine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }

  // Runs the routine by hand to its next suspension, ignoring what it waits for. Returns false
  // once it has finished (an exception is logged and counts as finished).
  bool MoveNext() {
    if (Done()) return false;
    handle_.promise().Leaf()->self.resume();
    if (handle_.promise().error) {
      ReportRoutineFailure(std::exchange(handle_.promise().error, nullptr));
      return false;
    }
    return !handle_.done();
  }

  // The last value the routine yielded (ValueRoutine only).
  template <class U = T>
    requires(!std::is_void_v<U>)
  const std::optional<U>& Current() const {
    static const std::optional<U> none;
    return handle_ ? handle_.promise().current : none;
  }

  RoutinePromiseBase* Promise() const { return handle_ ? &handle_.promise() : nullptr; }

  // Gives up ownership of the frame to the scheduler.
  RoutinePromiseBase* Release() {
    if (!handle_) return nullptr;
    RoutinePromiseBase* p = &handle_.promise();
    handle_ = {};
    return p;
  }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

using Routine = BasicRoutine<void>;
template <class T>
using ValueRoutine = BasicRoutine<T>;

template <class T>
BasicRoutine<T> RoutinePromise<T>::get_return_object() {
  auto h = std::coroutine_handle<RoutinePromise<T>>::from_promise(*this);
  self = h;
  return BasicRoutine<T>(h);
}

inline BasicRoutine<void> RoutinePromise<void>::get_return_object() {
  auto h = std::coroutine_handle<RoutinePromise<void>>::from_promise(*this);
  self = h;
  return BasicRoutine<void>(h);
}

// Awaiting a nested routine: it starts at once (symmetric transfer) and its end resumes us.
template <class U>
auto RoutinePromiseBase::await_transform(BasicRoutine<U>&& nested) {
  struct NestedAwaiter {
    BasicRoutine<U> routine;
    RoutinePromiseBase* waiting;
    RoutinePromiseBase* started = nullptr;

    bool await_ready() const noexcept { return routine.Done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) {
      started = routine.Promise();
      started->parent = waiting;
      waiting->child = started;
      return started->self;
    }
    void await_resume() {
      waiting->child = nullptr;
      if (started != nullptr && started->error) std::rethrow_exception(std::exchange(started->error, nullptr));
    }
  };
  return NestedAwaiter{std::move(nested), this};
}

// A started routine as its starter sees it. Copyable; a waitable that keeps waiting while the
// routine runs.
class RoutineHandle {
 public:
  struct Status {
    int id = 0;
    bool running = false;
  };
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<Status> status) : status_(std::move(status)) {}

  bool IsRunning() const { return status_ && status_->running; }
  bool KeepWaiting() const { return IsRunning(); }
  int id() const { return status_ ? status_->id : 0; }
  explicit operator bool() const { return static_cast<bool>(status_); }

 private:
  std::shared_ptr<Status> status_;
};

}  // namespace kingdoms
