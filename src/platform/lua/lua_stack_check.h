// LuaStackCheck: a scoped check that a piece of code leaves the Lua stack as it found it
// (or `expectedDelta` values higher).
//
// In debug builds (NDEBUG not defined) the destructor writes an error line to the platform log
// when the stack height is off; release builds keep only the two integers. Tests call Balanced()
// directly, in every build.
//
// Thread-safety: the same as the lua_State it watches.
#pragma once

#include <lua.hpp>

namespace kingdoms {

class LuaStackCheck {
 public:
  explicit LuaStackCheck(lua_State* L, int expectedDelta = 0)
      : L_(L), expectedTop_(lua_gettop(L) + expectedDelta) {}
  ~LuaStackCheck() {
#ifndef NDEBUG
    if (!Balanced()) ReportImbalance();
#endif
  }
  LuaStackCheck(const LuaStackCheck&) = delete;
  LuaStackCheck& operator=(const LuaStackCheck&) = delete;

  bool Balanced() const { return lua_gettop(L_) == expectedTop_; }
  // How many values more (positive) or fewer than expected are on the stack now.
  int Surplus() const { return lua_gettop(L_) - expectedTop_; }

 private:
  void ReportImbalance() const;

  lua_State* L_;
  int expectedTop_;
};

}  // namespace kingdoms
