// The callbacks of the event bus: typed multicast listeners with a signature that can be checked
// at run time and an identity that removal can match.
//
// A callback has a kind and a signature: `Callback<>` (the plain `Callback`, no argument),
// `Callback<T>`, `Callback<T, U>`, `Callback<T, U, V>`, and the no-result `Action` kinds that
// script bridges make. Two callbacks have the same signature when kind and parameter types are
// the same; the bus keeps one signature per event identifier.
//
// Parameter types (ParamType), with their C++ and script names:
//   int32_t "int", int64_t "long", float "float", double "double", bool "bool",
//   std::string "string", LuaRef "object" (any script value).
//
// Identity (CallbackKey): removing a listener removes the registered callback that is the same
// as the given one: the same kind, the same signature and
//   - a copy of the same callback made from a lambda or std::function (each such callback is
//     unique), or
//   - the same free function, or the same target object and member function, or
//   - the same Lua function (a script function wrapped twice is the same listener), or
//   - the same script-visible holder (a class table or a native object) and member name.
//
// AnyCallback is the type-erased form the bus stores; Callback<A...> is the typed handle native
// code uses. Both are cheap to copy (copies share one immutable record).
//
// Thread-safety: main thread only (callbacks may hold Lua references).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/object.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

// The order matches the alternatives of MessageArg.
enum class ParamType : std::uint8_t { kInt, kLong, kFloat, kDouble, kBool, kString, kObject };

// One argument of a broadcast.
using MessageArg = std::variant<std::int32_t, std::int64_t, float, double, bool, std::string, LuaRef>;

inline ParamType ParamTypeOfArg(const MessageArg& arg) { return static_cast<ParamType>(arg.index()); }

std::string_view ParamTypeName(ParamType type);
// The type named `name` in scripts ("int", "string", ...), or absent.
std::optional<ParamType> ParamTypeFromName(std::string_view name);

template <class T>
struct ParamTypeOf;
template <>
struct ParamTypeOf<std::int32_t> : std::integral_constant<ParamType, ParamType::kInt> {};
template <>
struct ParamTypeOf<std::int64_t> : std::integral_constant<ParamType, ParamType::kLong> {};
template <>
struct ParamTypeOf<float> : std::integral_constant<ParamType, ParamType::kFloat> {};
template <>
struct ParamTypeOf<double> : std::integral_constant<ParamType, ParamType::kDouble> {};
template <>
struct ParamTypeOf<bool> : std::integral_constant<ParamType, ParamType::kBool> {};
template <>
struct ParamTypeOf<std::string> : std::integral_constant<ParamType, ParamType::kString> {};
template <>
struct ParamTypeOf<LuaRef> : std::integral_constant<ParamType, ParamType::kObject> {};

enum class CallbackKind : std::uint8_t { kCallback, kAction };

class CallbackSignature {
 public:
  CallbackSignature(CallbackKind kind, std::vector<ParamType> params) : kind_(kind), params_(std::move(params)) {}

  template <class... A>
  static CallbackSignature Of(CallbackKind kind = CallbackKind::kCallback) {
    return CallbackSignature(kind, {ParamTypeOf<A>::value...});
  }

  CallbackKind kind() const { return kind_; }
  const std::vector<ParamType>& params() const { return params_; }
  // True when `args` has one argument of the right type per parameter.
  bool Accepts(std::span<const MessageArg> args) const;
  // "Callback", "Callback<int>", "Action<int,string>".
  std::string Name() const;

  bool operator==(const CallbackSignature&) const = default;

 private:
  CallbackKind kind_;
  std::vector<ParamType> params_;
};

class CallbackKey {
 public:
  // Equal only to its own copies.
  static CallbackKey Unique();
  // Equal for the same Lua value (raw equality).
  static CallbackKey ForLuaValue(LuaRef value);
  // Equal for the same holder (raw equality) and member name.
  static CallbackKey ForMember(LuaRef holder, std::string member);
  // Equal for the same native target (an address or an instance id) and the same function.
  template <class F>
  static CallbackKey ForNative(std::uintptr_t target, F function) {
    CallbackKey key;
    key.kind_ = Kind::kNative;
    key.target_ = target;
    key.name_ = typeid(F).name();
    const std::size_t prefix = key.name_.size();
    key.name_.resize(prefix + sizeof(F));
    std::memcpy(key.name_.data() + prefix, &function, sizeof(F));
    return key;
  }

  bool operator==(const CallbackKey& other) const;

 private:
  enum class Kind : std::uint8_t { kUnique, kLuaValue, kMember, kNative };
  Kind kind_ = Kind::kUnique;
  std::uintptr_t target_ = 0;  // kUnique: the serial; kNative: the target
  std::string name_;           // kMember: the member; kNative: type name and function bytes
  LuaRef value_;               // kLuaValue, kMember
};

class AnyCallback {
 public:
  // Called with arguments that the signature accepts.
  using Invoker = std::function<void(std::span<const MessageArg>)>;

  AnyCallback() = default;
  AnyCallback(CallbackSignature signature, CallbackKey key, Invoker invoker);

  bool IsEmpty() const { return impl_ == nullptr; }
  // REQUIRES: !IsEmpty().
  const CallbackSignature& signature() const { return impl_->signature; }
  // The same listener: same signature and same key. Two empty callbacks are the same.
  bool SameAs(const AnyCallback& other) const;
  // Calls the target when `args` fit the signature; returns false (and calls nothing) otherwise.
  bool Invoke(std::span<const MessageArg> args) const;

 private:
  struct Impl {
    CallbackSignature signature;
    CallbackKey key;
    Invoker invoker;
  };
  std::shared_ptr<const Impl> impl_;
};

template <class... A>
class Callback {
  static_assert(sizeof...(A) <= 3, "callbacks take up to three arguments");

 public:
  using Function = std::function<void(A...)>;

  Callback() = default;
  // A unique listener made from a lambda or function object; an empty std::function makes an
  // empty callback.
  template <class F>
    requires(std::is_invocable_r_v<void, F&, A...> && !std::is_same_v<std::remove_cvref_t<F>, Callback>)
  Callback(F function) {  // NOLINT: implicit, so lambdas pass as callbacks
    Function wrapped(std::move(function));
    if (wrapped) any_ = Make(CallbackKey::Unique(), std::move(wrapped));
  }

  // Free functions: the same function is the same listener.
  static Callback FromFunction(void (*function)(A...)) {
    Callback callback;
    if (function != nullptr) {
      callback.any_ = Make(CallbackKey::ForNative(0, function), [function](A... args) { function(args...); });
    }
    return callback;
  }

  // Member functions: the same target and member function is the same listener. An engine
  // object target is held by handle (a destroyed target is not called); any other target must
  // outlive its registrations. REQUIRES: target != nullptr.
  template <class T>
  static Callback FromMethod(T* target, void (T::*method)(A...)) {
    Callback callback;
    if constexpr (std::is_base_of_v<Object, T>) {
      const auto id = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(target->GetInstanceID()));
      callback.any_ = Make(CallbackKey::ForNative(id, method), [handle = Handle<T>(target), method](A... args) {
        if (T* live = handle.Get()) (live->*method)(args...);
      });
    } else {
      callback.any_ = Make(CallbackKey::ForNative(reinterpret_cast<std::uintptr_t>(target), method),
                           [target, method](A... args) { (target->*method)(args...); });
    }
    return callback;
  }

  const AnyCallback& any() const { return any_; }

 private:
  static AnyCallback Make(CallbackKey key, Function function) {
    return AnyCallback(CallbackSignature::Of<A...>(), std::move(key),
                       [function = std::move(function)](std::span<const MessageArg> args) {
                         CallWith(function, args, std::index_sequence_for<A...>{});
                       });
  }
  template <size_t... I>
  static void CallWith(const Function& function, [[maybe_unused]] std::span<const MessageArg> args,
                       std::index_sequence<I...>) {
    function(std::get<A>(args[I])...);
  }

  AnyCallback any_;
};

}  // namespace kingdoms
