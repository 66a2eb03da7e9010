// Dotted paths found as Lua's own indexing finds them, through both lookups: the text form and
// the form split once (LuaPath). Plain tables are read without a protected call; wherever a
// metatable decides, the protected descent takes over, so the answers are the same either way.
#include "scripting/lua_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/core/core_test_support.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

struct PathCase {
  const char* setup;
  const char* path;
  const char* found;  // tostring of the value, "table" for a table
  bool logsAnError;
};

class LuaPathTest : public testing::PlayerTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  // What the pushed value shows as, after checking that exactly one value was pushed.
  std::string Shown(lua_State* L, int top) {
    EXPECT_EQ(lua_gettop(L), top + 1);
    std::string shown = lua_istable(L, -1) ? "table" : luaL_tolstring(L, -1, nullptr);
    lua_settop(L, top);
    return shown;
  }
};

TEST_P(LuaPathTest, FindsWhatLuaIndexingFinds) {
  const PathCase& c = GetParam();
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "LuaPath" : "PushLuaPath");
    errors.clear();
    LuaEnv env;
    ASSERT_TRUE(env.DoString(c.setup).ok);
    lua_State* L = env.L();
    const int top = lua_gettop(L);
    if (split) {
      LuaPath(c.path).Push(L);
    } else {
      PushLuaPath(L, c.path);
    }
    EXPECT_EQ(Shown(L, top), c.found);
    if (c.logsAnError) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_THAT(errors[0], HasSubstr(std::string("Lua lookup of '") + c.path + "' failed"));
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LuaPathTest,
    ::testing::Values(
        PathCase{"A = {B = {C = 5}}", "A.B.C", "5", false}, PathCase{"A = {B = {C = 5}}", "A", "table", false},
        PathCase{"A = {}", "A.B.C", "nil", false},
        // Only tables are descended into: not a number, not a string with its library.
        PathCase{"A = {B = 3}", "A.B.C", "nil", false}, PathCase{"A = {B = 'text'}", "A.B.len", "nil", false},
        PathCase{"local Base = {C = 7}; A = setmetatable({}, {__index = Base})", "A.C", "7", false},
        PathCase{"A = setmetatable({}, {__index = function(_, key) return key .. '!' end})", "A.C", "C!", false},
        PathCase{"setmetatable(_G, {__index = {Hidden = {C = 9}}})", "Hidden.C", "9", false},
        // An own field is found without asking __index; a missing one asks it, and its error is logged.
        PathCase{"A = setmetatable({C = 8}, {__index = function() error('strict') end})", "A.C", "8", false},
        PathCase{"A = setmetatable({C = 8}, {__index = function() error('strict') end})", "A.D", "nil", true},
        PathCase{"", "", "table", false}));

}  // namespace
}  // namespace kingdoms
