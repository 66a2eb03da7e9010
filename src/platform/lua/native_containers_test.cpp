// Typed containers made and indexed by scripts, and read by native code.
#include "platform/lua/native_containers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LuaTest;

// Starts from a 64-bit zero so that adding many int32_t values is done in 64 bits.
int64_t Sum(const NativeList<int32_t>& list) { return std::accumulate(list.items.begin(), list.items.end(), int64_t{0}); }
// Native-owned list that Names lends to scripts by pointer; as a global it outlives each test's
// Lua environment.
NativeList<std::string> g_names;
NativeList<std::string>* Names() { return &g_names; }

class ContainersTest : public LuaTest {
 protected:
  // Refills g_names for each test because scripts append to and overwrite it. The fixture type
  // itself merely serves as the bound class that carries the two static functions.
  ContainersTest() {
    g_names.items = {"Liu", "Guan"};
    LuaClass<ContainersTest>(env, "Lists").Static<&Sum>("Sum").Static<&Names>("Names");
  }
};

// Each case is a function called on the spot, so several statements fit in one expression, and its
// results are joined into one string. In the second case, Insert at 0 and then at 2, the end,
// gives b, a, c, and IndexOf('c') adds the 2 of "bac2". The last case shows a key named Count:
// d.Count reads the member, 1, while Get returns the stored 9.
TEST_F(ContainersTest, ScriptsUseListsArraysAndDictionaries) {
  const struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"(function() local l = Native.List('int'); l:Add(4); l:Add(5); l[0] = 7; return l.Count .. ':' .. l[0] .. ',' .. l:Get(1) end)()", "2:7,5"},
      {"(function() local l = Native.List('string'); l:Add('a'); l:Insert(0, 'b'); l:Insert(2, 'c'); return l[0] .. l[1] .. l[2] .. l:IndexOf('c') end)()", "bac2"},
      {"(function() local l = Native.List('double'); l:Add(1.5); l:RemoveAt(0); return tostring(l.Count) .. tostring(l:Contains(1.5)) end)()", "0false"},
      {"(function() local a = Native.Array('float', 3); a[2] = 0.5; return a.Length .. ':' .. a[0] .. ',' .. a[2] end)()", "3:0.0,0.5"},
      {"(function() local d = Native.Dictionary('string', 'int'); d['wei'] = 3; d:Add('wu', 2); local ok, v = d:TryGetValue('wu'); return d.Count .. tostring(ok) .. v .. tostring(d['shu']) end)()", "2true2nil"},
      {"(function() local d = Native.Dictionary('int', 'bool'); d[5] = true; d[1] = false; local k = d:Keys(); return #k .. k[1] .. k[2] .. tostring(d:Remove(5)) .. d.Count end)()", "215true1"},
      {"(function() local d = Native.Dictionary('string', 'long'); d:Set('Count', 9); return d.Count .. d:Get('Count') end)()", "19"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(c.expression), c.expected) << c.expression;
}

// Matches only a fragment of each message. The cases cover errors thrown by container operations,
// by the array constructor, by argument conversion and by the factory's own checks.
TEST_F(ContainersTest, MisuseRaisesLuaErrors) {
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"local l = Native.List('int'); return l[0]", "index 0 out of range (Count 0)"},
      {"local l = Native.List('int'); l:Add(1); l[-1] = 2", "index -1 out of range (Count 1)"},
      {"local l = Native.List('int'); l:Add('x')", "integer expected, got string"},
      {"local a = Native.Array('int', -1)", "negative array length -1"},
      {"local d = Native.Dictionary('int', 'int'); d:Add(1, 1); d:Add(1, 2)", "key already present"},
      {"local l = Native.List('widget')", "unsupported element types"},
      {"local l = Native.List()", "type name #1 expected"},
  };
  for (const auto& c : cases) EXPECT_THAT(RunError(c.code), HasSubstr(c.error)) << c.code;
}

TEST_F(ContainersTest, NativeCodeReadsAndSharesTheUnderlyingStorage) {
  EXPECT_EQ(Eval<int64_t>("(function() local l = Native.List('int'); l:Add(40); l:Add(2); return Native.Lists.Sum(l) end)()"), 42);
  // Add and the indexed write go through the borrowed pointer, so g_names itself changes: Zhang
  // lands at index 2 and Liu at index 0 is replaced.
  Run("local n = Native.Lists.Names(); n:Add('Zhang'); n[0] = 'Xuande'");
  EXPECT_THAT(g_names.items, ElementsAre("Xuande", "Guan", "Zhang"));
  // Pushing the same native pointer twice must give the identical Lua object, not two wrappers.
  EXPECT_EQ(Eval<bool>("rawequal(Native.Lists.Names(), Native.Lists.Names())"), true);
  // Element types are not converted between containers: a list of long is refused even when empty.
  EXPECT_THAT(RunError("Native.Lists.Sum(Native.List('long'))"), HasSubstr("List<int> expected, got List<long>"));
}

}  // namespace
}  // namespace kingdoms
