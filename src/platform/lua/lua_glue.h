// The per-member glue of the binding layer: one lua_CFunction per bound function, made by a
// small template over the function pointer (a compile-time constant, so calls are direct).
//
// How a call runs: Glue<Self, F>::Call checks the argument count, lets Invoke convert the
// arguments, call F and push the results, all in one frame that catches every C++ exception.
// Invoke never raises a Lua error: on failure it stores the message and returns -1, and Call,
// whose frame holds no object with a destructor, raises it. So no longjmp ever skips a C++
// destructor, and no C++ exception ever reaches Lua. (A Lua out-of-memory error while pushing
// can still unwind; the state is then beyond use anyway.)
//
// Parameters, in order of the native signature:
//   value types (see lua_value.h), by value or const reference: one Lua argument each;
//   bound classes as T* (nil allowed) or T& / const T& (nil refused): one Lua argument;
//   non-const T& of a value type: an out parameter, no Lua argument, returned after the result;
//   LuaInOut<T>&: a ref parameter, one Lua argument, its new value returned after the result.
// Results: the native result first (none for void), then the out and ref values in order.
// A bound class returned by value becomes a Lua-owned copy; by reference or pointer, borrowed.
// Trailing std::optional parameters may be left out by the caller (they arrive as absent).
//
// Thread-safety: main thread of the environment only.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/lua/lua_value.h"

namespace kingdoms {

// A result type that hands a new object to Lua: the garbage collector deletes it.
template <class T>
struct LuaOwned {
  T* object = nullptr;
};

template <class T>
struct LuaValue<LuaOwned<T>> {
  static constexpr bool kValueType = true;
  static void Delete(void* object) { delete static_cast<T*>(object); }
  static void Push(lua_State* L, const LuaOwned<T>& owned) {
    static_assert(!std::is_base_of_v<Object, T>, "engine objects are owned by their scene, not by Lua");
    lua_detail::PushPlainObject(L, owned.object, lua_detail::TypeKey<T>(), &Delete);
  }
};

// Bound classes whose values are handles on shared state (events): results and fields of these
// types reach Lua as Lua-owned copies, never as borrowed pointers into their owner.
template <class T>
struct LuaHandleType : std::false_type {};

namespace lua_detail {

template <class T>
constexpr bool kIsValueType = LuaValue<std::remove_cv_t<T>>::kValueType;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsInOut : std::false_type {};
template <class T>
struct IsInOut<LuaInOut<T>> : std::true_type {};

// How one native parameter meets the Lua stack.
template <class P>
struct Param {
  using Bare = std::remove_cvref_t<P>;
  static constexpr bool kOut = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
                               kIsValueType<Bare> && !IsInOut<Bare>::value;
  static constexpr bool kInOut = IsInOut<Bare>::value;
  static constexpr bool kObjectRef =
      std::is_reference_v<P> && std::is_class_v<Bare> && !kIsValueType<Bare> && !kInOut;
  static constexpr bool kTakesArgument = !kOut;
  static constexpr bool kReturned = kOut || kInOut;
  static constexpr bool kOptional = IsOptional<Bare>::value;

  using Storage = std::conditional_t<kObjectRef, Bare*, Bare>;

  static bool Is(lua_State* L, int index) {
    if constexpr (kInOut) {
      return LuaValue<decltype(Bare::value)>::Is(L, index);
    } else if constexpr (kObjectRef) {
      return !lua_isnoneornil(L, index) && LuaValue<Bare*>::Is(L, index);
    } else {
      return LuaValue<Storage>::Is(L, index);
    }
  }
  static bool Read(lua_State* L, int index, Storage& storage, std::string& error) {
    if constexpr (kInOut) {
      return LuaValue<decltype(Bare::value)>::Get(L, index, storage.value, error);
    } else if constexpr (kObjectRef) {
      if (!LuaValue<Bare*>::Get(L, index, storage, error)) return false;
      if (storage != nullptr) return true;
      error = TypeMismatch(L, index, ClassName(L, TypeKey<Bare>()));
      return false;
    } else {
      return LuaValue<Storage>::Get(L, index, storage, error);
    }
  }
  static decltype(auto) Pass(Storage& storage) {
    if constexpr (kObjectRef) {
      return static_cast<P>(*storage);
    } else if constexpr (std::is_reference_v<P>) {
      return static_cast<P>(storage);
    } else {
      return std::move(storage);
    }
  }
  static void PushBack(lua_State* L, const Storage& storage) {
    if constexpr (kInOut) {
      PushValue(L, storage.value);
    } else {
      PushValue(L, storage);
    }
  }
};

// A native result pushed onto the stack.
template <class R, class V>
void PushResult(lua_State* L, V&& result) {
  using Bare = std::remove_cvref_t<R>;
  if constexpr (std::is_class_v<Bare> && !kIsValueType<Bare>) {
    if constexpr (std::is_reference_v<R> && !LuaHandleType<Bare>::value) {
      LuaValue<Bare*>::Push(L, &result);
    } else {
      LuaValue<LuaOwned<Bare>>::Push(L, LuaOwned<Bare>{new Bare(std::forward<V>(result))});
    }
  } else {
    PushValue(L, result);
  }
}

template <class F>
struct FunctionTraits;
template <class R, class... P>
struct FunctionTraits<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
  static constexpr bool kMember = false;
};
template <class R, class... P>
struct FunctionTraits<R (*)(P...) noexcept> : FunctionTraits<R (*)(P...)> {};
template <class R, class C, class... P>
struct FunctionTraits<R (C::*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
  static constexpr bool kMember = true;
};
template <class R, class C, class... P>
struct FunctionTraits<R (C::*)(P...) const> : FunctionTraits<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct FunctionTraits<R (C::*)(P...) noexcept> : FunctionTraits<R (C::*)(P...)> {};
template <class R, class C, class... P>
struct FunctionTraits<R (C::*)(P...) const noexcept> : FunctionTraits<R (C::*)(P...)> {};

// Error helpers; each stores the message in CoreOf(L).pendingError, prefixed with the name of
// the running function.
void SetCallError(lua_State* L, const std::string& message);
void SetArgumentError(lua_State* L, int argument, const std::string& message);
// "bad self (...)": `error` from the conversion, or a mismatch against the class of `typeKey`.
void SetSelfError(lua_State* L, const std::string& error, const void* typeKey);
// A C++ exception caught at the boundary; `what` is nullptr for exceptions of unknown type.
void SetExceptionError(lua_State* L, const char* what);
int RaiseArityError(lua_State* L, int given, int minimum, int maximum);

// The Lua stack index of every parameter (0 for out parameters); methods start at 2.
template <bool kMember, class... P>
constexpr std::array<int, sizeof...(P)> ArgumentIndexes() {
  std::array<int, sizeof...(P)> indexes{};
  constexpr bool takes[] = {Param<P>::kTakesArgument..., false};
  int next = kMember ? 2 : 1;
  for (size_t i = 0; i < sizeof...(P); ++i) indexes[i] = takes[i] ? next++ : 0;
  return indexes;
}

template <class... P>
constexpr int TrailingOptionalCount() {
  constexpr bool takes[] = {Param<P>::kTakesArgument..., false};
  constexpr bool optional[] = {Param<P>::kOptional..., false};
  int count = 0;
  for (size_t i = sizeof...(P); i-- > 0;) {
    if (!takes[i]) continue;
    if (!optional[i]) break;
    ++count;
  }
  return count;
}

template <class Self, auto F, class Params = typename FunctionTraits<decltype(F)>::Params>
struct Glue;

// Self is the bound class for member functions (it may derive from the class that declares F),
// void for free functions.
template <class Self, auto F, class... P>
struct Glue<Self, F, std::tuple<P...>> {
  using Traits = FunctionTraits<decltype(F)>;
  using Result = typename Traits::Result;
  static constexpr bool kMember = Traits::kMember;
  static constexpr std::array<int, sizeof...(P)> kIndexes = ArgumentIndexes<kMember, P...>();
  static constexpr int kArgs = (kMember ? 1 : 0) + (0 + ... + (Param<P>::kTakesArgument ? 1 : 0));
  static constexpr int kMinArgs = kArgs - TrailingOptionalCount<P...>();
  static_assert(!kMember || !std::is_void_v<Self>, "member functions are bound on a class");

  static int Call(lua_State* L) {
    const int given = lua_gettop(L);
    if (given != kArgs) {
      if (given > kArgs || given < kMinArgs) return RaiseArityError(L, given, kMinArgs, kArgs);
      lua_settop(L, kArgs);
    }
    const int results = Invoke(L, std::index_sequence_for<P...>{});
    return results >= 0 ? results : RaisePending(L);
  }

  // The types of the arguments present (the first `given`) fit this function.
  static bool Matches(lua_State* L, int given) {
    if constexpr (kMember) {
      if (!LuaValue<Self*>::Is(L, 1) || lua_isnoneornil(L, 1)) return false;
    }
    return MatchesParams(L, given, std::index_sequence_for<P...>{});
  }

 private:
  template <size_t... I>
  static bool MatchesParams([[maybe_unused]] lua_State* L, [[maybe_unused]] int given, std::index_sequence<I...>) {
    return ((kIndexes[I] == 0 || kIndexes[I] > given || Param<P>::Is(L, kIndexes[I])) && ...);
  }

  template <size_t... I>
  static int Invoke(lua_State* L, std::index_sequence<I...>) {
    try {
      std::string error;
      Self* self = nullptr;
      if constexpr (kMember) {
        if (!LuaValue<Self*>::Get(L, 1, self, error) || self == nullptr) {
          SetSelfError(L, error, TypeKey<std::remove_cv_t<Self>>());
          return -1;
        }
      }
      std::tuple<typename Param<P>::Storage...> storage{};
      int badArgument = 0;
      const bool converted =
          ((kIndexes[I] == 0 || Param<P>::Read(L, kIndexes[I], std::get<I>(storage), error) ||
            (badArgument = kIndexes[I], false)) &&
           ...);
      if (!converted) {
        SetArgumentError(L, kMember ? badArgument - 1 : badArgument, error);
        return -1;
      }
      int pushed = 0;
      if constexpr (std::is_void_v<Result>) {
        CallNative(self, Param<P>::Pass(std::get<I>(storage))...);
      } else {
        PushResult<Result>(L, CallNative(self, Param<P>::Pass(std::get<I>(storage))...));
        pushed = 1;
      }
      (PushIfReturned<Param<P>>(L, std::get<I>(storage), pushed), ...);
      return pushed;
    } catch (const std::exception& e) {
      SetExceptionError(L, e.what());
    } catch (...) {
      SetExceptionError(L, nullptr);
    }
    return -1;
  }

  template <class Par>
  static void PushIfReturned([[maybe_unused]] lua_State* L, [[maybe_unused]] const typename Par::Storage& storage,
                             [[maybe_unused]] int& pushed) {
    if constexpr (Par::kReturned) {
      Par::PushBack(L, storage);
      ++pushed;
    }
  }

  template <class... A>
  static decltype(auto) CallNative([[maybe_unused]] Self* self, A&&... args) {
    if constexpr (kMember) {
      return (self->*F)(std::forward<A>(args)...);
    } else {
      return F(std::forward<A>(args)...);
    }
  }
};

// Field access: `M` is a pointer to a data member of (a base of) Self.
template <class Self, auto M>
struct FieldGlue {
  template <class Pointer>
  struct MemberOf;
  template <class C, class V>
  struct MemberOf<V C::*> {
    using Type = V;
  };
  using Value = typename MemberOf<decltype(M)>::Type;

  static int Get(lua_State* L) {
    const int results = ReadInto(L);
    return results >= 0 ? results : RaisePending(L);
  }
  // Stack: self, value.
  static int Set(lua_State* L) {
    const int results = WriteFrom(L);
    return results >= 0 ? results : RaisePending(L);
  }

 private:
  static Self* SelfOrError(lua_State* L) {
    std::string error;
    Self* self = nullptr;
    if (LuaValue<Self*>::Get(L, 1, self, error) && self != nullptr) return self;
    SetSelfError(L, error, TypeKey<Self>());
    return nullptr;
  }
  static int ReadInto(lua_State* L) {
    Self* self = SelfOrError(L);
    if (self == nullptr) return -1;
    PushResult<Value&>(L, self->*M);
    return 1;
  }
  static int WriteFrom(lua_State* L) {
    try {
      Self* self = SelfOrError(L);
      if (self == nullptr) return -1;
      std::string error;
      Value value{};
      if (!LuaValue<Value>::Get(L, 2, value, error)) {
        SetArgumentError(L, 1, error);
        return -1;
      }
      self->*M = std::move(value);
      return 0;
    } catch (const std::exception& e) {
      SetExceptionError(L, e.what());
    } catch (...) {
      SetExceptionError(L, nullptr);
    }
    return -1;
  }
};

// The lua_CFunction of an overload set; upvalue 1 is the OverloadSet.
int DispatchOverloads(lua_State* L);

}  // namespace lua_detail
}  // namespace kingdoms
