// Conversions between Lua values and native types, used by the binding glue, LuaRef and LuaEnv.
//
// Each LuaValue<T> offers Is (a cheap type check, used to choose overloads), Get (convert, or
// describe why not; never raises) and Push (always pushes exactly one value, never raises other
// than out of memory). The rules:
//   integers     a Lua integer, or a float with an exact integer value (2.0); 2.5 does not
//                convert; values outside the native type's range do not convert. uint64 keeps
//                all 64 bits both ways (values above 2^63-1 appear in Lua as negative integers).
//                Strings are never taken for numbers.
//   floats       any Lua number.
//   bool         only Lua booleans.
//   enums        as their underlying integer.
//   text         std::string, std::string_view, const char*: Lua strings only (they may hold any
//                bytes); a string_view or const char* argument points into the Lua string and is
//                valid for the duration of the call.
//   optional     nil (or a missing argument) is absent, anything else converts as T.
//   Vector2/3    tables {x=, y=[, z=]} with numbers; a missing z reads as 0. Pushed as new tables.
//   std::vector  a Lua sequence (1..n), pushed as a new sequence.
//   LuaRef       any value (nil gives an empty reference).
//   std::function<R(A...)>  as arguments only: a Lua function (or nil, giving an empty
//                function). Calling it runs the Lua function through a LuaRef: a Lua error is
//                logged with its traceback and the call returns R{}; the reference goes away
//                with the last copy of the function.
//   T* (a bound class)  a native object of T or a class derived from it, or nil (nullptr). A
//                destroyed engine object does not convert ("<Class> used after it was destroyed"),
//                nor does a disposed pooled object ("<Class> used after it was disposed").
//   LuaPooledSelf<T>  a pooled object of T, live or disposed (the self of a Dispose that refuses
//                a second call without raising); nil does not convert.
//
// Thread-safety: main thread of the environment only.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/lua/lua_object.h"
#include "platform/lua/lua_ref.h"

namespace kingdoms {

// A ref parameter: read from the Lua argument, and its value after the call is returned to Lua
// as an extra result. (A plain `T&` parameter of a value type is an out parameter: it takes no
// Lua argument and only comes back as an extra result.)
template <class T>
struct LuaInOut {
  T value{};
};

namespace lua_detail {

template <class T>
void PushValue(lua_State* L, const T& value) {
  LuaValue<std::decay_t<T>>::Push(L, value);
}

std::string TypeMismatch(lua_State* L, int index, const char* expected);
// The number at `index` as an integer, if it is a Lua integer or an integral float in range.
bool ToExactInteger(lua_State* L, int index, lua_Integer& out);

}  // namespace lua_detail

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kValueType = true;
  static bool InRange(lua_Integer v) {
    if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t> || sizeof(T) == sizeof(lua_Integer)) {
      return true;
    } else {
      return v >= static_cast<lua_Integer>(std::numeric_limits<T>::min()) &&
             v <= static_cast<lua_Integer>(std::numeric_limits<T>::max());
    }
  }
  static bool Is(lua_State* L, int index) {
    lua_Integer v = 0;
    return lua_detail::ToExactInteger(L, index, v) && InRange(v);
  }
  static bool Get(lua_State* L, int index, T& out, std::string& error) {
    lua_Integer v = 0;
    if (!lua_detail::ToExactInteger(L, index, v)) {
      error = lua_type(L, index) == LUA_TNUMBER ? std::string("number has no integer representation")
                                                 : lua_detail::TypeMismatch(L, index, "integer");
      return false;
    }
    if (!InRange(v)) {
      error = "integer " + std::to_string(v) + " out of range";
      return false;
    }
    out = static_cast<T>(v);
    return true;
  }
  static void Push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
};

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }
  static bool Get(lua_State* L, int index, T& out, std::string& error) {
    if (!Is(L, index)) {
      error = lua_detail::TypeMismatch(L, index, "number");
      return false;
    }
    out = static_cast<T>(lua_tonumber(L, index));
    return true;
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <>
struct LuaValue<bool> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int index, bool& out, std::string& error) {
    if (!Is(L, index)) {
      error = lua_detail::TypeMismatch(L, index, "boolean");
      return false;
    }
    out = lua_toboolean(L, index) != 0;
    return true;
  }
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
};

template <class T>
struct LuaValue<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kValueType = true;
  using Underlying = LuaValue<std::underlying_type_t<T>>;
  static bool Is(lua_State* L, int index) { return Underlying::Is(L, index); }
  static bool Get(lua_State* L, int index, T& out, std::string& error) {
    std::underlying_type_t<T> raw{};
    if (!Underlying::Get(L, index, raw, error)) return false;
    out = static_cast<T>(raw);
    return true;
  }
  static void Push(lua_State* L, T value) { Underlying::Push(L, static_cast<std::underlying_type_t<T>>(value)); }
};

template <>
struct LuaValue<std::string_view> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static bool Get(lua_State* L, int index, std::string_view& out, std::string& error) {
    if (!Is(L, index)) {
      error = lua_detail::TypeMismatch(L, index, "string");
      return false;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    out = std::string_view(text, length);
    return true;
  }
  static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct LuaValue<std::string> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static bool Get(lua_State* L, int index, std::string& out, std::string& error) {
    std::string_view view;
    if (!LuaValue<std::string_view>::Get(L, index, view, error)) return false;
    out.assign(view);
    return true;
  }
  static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct LuaValue<const char*> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TSTRING; }
  static bool Get(lua_State* L, int index, const char*& out, std::string& error) {
    if (!Is(L, index)) {
      error = lua_detail::TypeMismatch(L, index, "string");
      return false;
    }
    out = lua_tostring(L, index);
    return true;
  }
  static void Push(lua_State* L, const char* value) {
    if (value == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, value);
    }
  }
};

template <class T>
struct LuaValue<std::optional<T>> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_isnoneornil(L, index) || LuaValue<T>::Is(L, index); }
  static bool Get(lua_State* L, int index, std::optional<T>& out, std::string& error) {
    if (lua_isnoneornil(L, index)) {
      out.reset();
      return true;
    }
    T value{};
    if (!LuaValue<T>::Get(L, index, value, error)) return false;
    out = std::move(value);
    return true;
  }
  static void Push(lua_State* L, const std::optional<T>& value) {
    if (value) {
      LuaValue<T>::Push(L, *value);
    } else {
      lua_pushnil(L);
    }
  }
};

template <>
struct LuaValue<LuaRef> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State*, int) { return true; }
  static bool Get(lua_State* L, int index, LuaRef& out, std::string&) {
    out = LuaRef::FromStack(L, index);
    return true;
  }
  static void Push(lua_State* L, const LuaRef& value) { value.Push(L); }
};

namespace lua_detail {
// Reads field `name` of the table at `index` as a number (absent: `fallback`, or failure when
// there is none).
bool ReadNumberField(lua_State* L, int index, const char* name, const float* fallback, float& out);
void PushVector(lua_State* L, const float* components, int count);
}  // namespace lua_detail

template <>
struct LuaValue<Vector2> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
  static bool Get(lua_State* L, int index, Vector2& out, std::string& error) {
    if (Is(L, index) && lua_detail::ReadNumberField(L, index, "x", nullptr, out.x) &&
        lua_detail::ReadNumberField(L, index, "y", nullptr, out.y)) {
      return true;
    }
    error = lua_detail::TypeMismatch(L, index, "Vector2 {x=, y=}");
    return false;
  }
  static void Push(lua_State* L, const Vector2& v) {
    const float c[] = {v.x, v.y};
    lua_detail::PushVector(L, c, 2);
  }
};

template <>
struct LuaValue<Vector3> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
  static bool Get(lua_State* L, int index, Vector3& out, std::string& error) {
    static constexpr float kZero = 0;
    if (Is(L, index) && lua_detail::ReadNumberField(L, index, "x", nullptr, out.x) &&
        lua_detail::ReadNumberField(L, index, "y", nullptr, out.y) &&
        lua_detail::ReadNumberField(L, index, "z", &kZero, out.z)) {
      return true;
    }
    error = lua_detail::TypeMismatch(L, index, "Vector3 {x=, y=, z=}");
    return false;
  }
  static void Push(lua_State* L, const Vector3& v) {
    const float c[] = {v.x, v.y, v.z};
    lua_detail::PushVector(L, c, 3);
  }
};

template <class T>
struct LuaValue<std::vector<T>> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_type(L, index) == LUA_TTABLE; }
  static bool Get(lua_State* L, int index, std::vector<T>& out, std::string& error) {
    if (!Is(L, index)) {
      error = lua_detail::TypeMismatch(L, index, "sequence table");
      return false;
    }
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, index));
    const int table = lua_absindex(L, index);
    out.clear();
    out.reserve(static_cast<size_t>(count));
    for (lua_Integer i = 1; i <= count; ++i) {
      lua_rawgeti(L, table, i);
      T value{};
      const bool ok = LuaValue<T>::Get(L, -1, value, error);
      lua_pop(L, 1);
      if (!ok) {
        error = "element #" + std::to_string(i) + ": " + error;
        return false;
      }
      out.push_back(std::move(value));
    }
    return true;
  }
  static void Push(lua_State* L, const std::vector<T>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    lua_Integer i = 1;
    for (const T& value : values) {
      lua_detail::PushValue(L, value);
      lua_rawseti(L, -2, i++);
    }
  }
};

template <class R, class... A>
struct LuaValue<std::function<R(A...)>> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) { return lua_isnoneornil(L, index) || lua_type(L, index) == LUA_TFUNCTION; }
  static bool Get(lua_State* L, int index, std::function<R(A...)>& out, std::string& error) {
    if (lua_isnoneornil(L, index)) {
      out = nullptr;
      return true;
    }
    if (lua_type(L, index) != LUA_TFUNCTION) {
      error = lua_detail::TypeMismatch(L, index, "function");
      return false;
    }
    out = [function = LuaRef::FromStack(L, index)](A... args) -> R {
      if constexpr (std::is_void_v<R>) {
        function.Call(args...);
      } else {
        auto result = function.template Call<R>(args...);
        return result.ok ? std::move(*result.value) : R{};
      }
    };
    return true;
  }
};

template <class T>
struct LuaValue<T*, std::enable_if_t<std::is_class_v<T> && !LuaValue<std::remove_cv_t<T>>::kValueType>> {
  using Bare = std::remove_cv_t<T>;
  static constexpr bool kValueType = false;
  static constexpr bool kEngine = std::is_base_of_v<Object, Bare>;

  static bool Is(lua_State* L, int index) {
    T* ignored = nullptr;
    return Fetch(L, index, ignored) == lua_detail::Fetch::kOk;
  }
  static bool Get(lua_State* L, int index, T*& out, std::string& error) {
    const lua_detail::Fetch result = Fetch(L, index, out);
    if (result == lua_detail::Fetch::kOk) return true;
    error = lua_detail::DescribeFetchFailure(L, index, lua_detail::TypeKey<Bare>(), result);
    return false;
  }
  static void Push(lua_State* L, T* object) {
    Bare* bare = const_cast<Bare*>(object);
    if constexpr (kEngine) {
      lua_detail::PushEngineObject(L, bare, lua_detail::TypeKey<Bare>());
    } else {
      lua_detail::PushPlainObject(L, bare, lua_detail::TypeKey<Bare>(), nullptr);
    }
  }

 private:
  // kOk also for nil (out = nullptr).
  static lua_detail::Fetch Fetch(lua_State* L, int index, T*& out) {
    if constexpr (kEngine) {
      Object* object = nullptr;
      lua_detail::Fetch result = lua_detail::FetchEngine(L, index, lua_detail::TypeKey<Bare>(), object);
      if (result == lua_detail::Fetch::kWrongType && object != nullptr) {
        // A live object pushed through a base class: its dynamic type may still be T.
        if (T* derived = dynamic_cast<T*>(object); derived != nullptr) {
          out = derived;
          return lua_detail::Fetch::kOk;
        }
      }
      out = result == lua_detail::Fetch::kOk ? static_cast<T*>(object) : nullptr;
      return result == lua_detail::Fetch::kNil ? lua_detail::Fetch::kOk : result;
    } else {
      void* pointer = nullptr;
      lua_detail::Fetch result = lua_detail::FetchPlain(L, index, lua_detail::TypeKey<Bare>(), pointer);
      out = result == lua_detail::Fetch::kOk ? static_cast<T*>(pointer) : nullptr;
      return result == lua_detail::Fetch::kNil ? lua_detail::Fetch::kOk : result;
    }
  }
};

// A pooled object as its script holds it: `object` is nullptr when the script's handle stands for
// an earlier generation (the object was disposed since); `className` is the class scripts see.
template <class T>
struct LuaPooledSelf {
  T* object = nullptr;
  std::string className;
};

template <class T>
struct LuaValue<LuaPooledSelf<T>> {
  static constexpr bool kValueType = true;
  static bool Is(lua_State* L, int index) {
    void* ignored = nullptr;
    const lua_detail::Fetch result = lua_detail::FetchPlain(L, index, lua_detail::TypeKey<T>(), ignored);
    return result == lua_detail::Fetch::kOk || result == lua_detail::Fetch::kDisposed;
  }
  static bool Get(lua_State* L, int index, LuaPooledSelf<T>& out, std::string& error) {
    void* pointer = nullptr;
    const lua_detail::Fetch result = lua_detail::FetchPlain(L, index, lua_detail::TypeKey<T>(), pointer);
    if (result != lua_detail::Fetch::kOk && result != lua_detail::Fetch::kDisposed) {
      error = lua_detail::DescribeFetchFailure(L, index, lua_detail::TypeKey<T>(),
                                               result == lua_detail::Fetch::kNil ? lua_detail::Fetch::kWrongType : result);
      return false;
    }
    out.object = result == lua_detail::Fetch::kOk ? static_cast<T*>(pointer) : nullptr;
    out.className = lua_detail::ToBox(L, index)->cls->name;
    return true;
  }
};

}  // namespace kingdoms
