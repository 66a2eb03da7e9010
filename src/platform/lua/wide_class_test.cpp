// A class with 100 bound members (50 read-write properties, 50 methods): every member is
// reachable from Lua. The file doubles as the compile-time probe of the per-member glue.
#include <gtest/gtest.h>

#include <array>

#include "platform/lua/lua_class.h"
#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

// Applies X to every slot number from 0 to 49. The array size in Wide and the loop bounds in the
// test must agree with this range.
#define KINGDOMS_WIDE_SLOTS(X)                                                                                   \
  X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) \
  X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36) X(37)  \
  X(38) X(39) X(40) X(41) X(42) X(43) X(44) X(45) X(46) X(47) X(48) X(49)

// Each Bump scales its argument by n + 1, so a call that reached a neighbouring slot's method
// would leave a different value.
struct Wide {
  std::array<int, 50> values{};
#define KINGDOMS_WIDE_DECLARE(n)                     \
  int Get##n() const { return values[n]; }           \
  void Set##n(int v) { values[n] = v; }              \
  int Bump##n(int by) { return values[n] += by * (n + 1); }
  KINGDOMS_WIDE_SLOTS(KINGDOMS_WIDE_DECLARE)
#undef KINGDOMS_WIDE_DECLARE
};

Wide g_wide;
Wide* TheWide() { return &g_wide; }

void RegisterWide(LuaEnv& env) {
// Pasting n into the strings yields names such as p7 and Bump7, and each expansion continues the
// call chain begun by LuaClass.
#define KINGDOMS_WIDE_BIND(n) .Property<&Wide::Get##n, &Wide::Set##n>("p" #n).Method<&Wide::Bump##n>("Bump" #n)
  LuaClass<Wide>(env, "Wide").Static<&TheWide>("Get") KINGDOMS_WIDE_SLOTS(KINGDOMS_WIDE_BIND);
#undef KINGDOMS_WIDE_BIND
}

class WideClassTest : public testing::LuaTest {
 protected:
  WideClassTest() {
    // The instance is global, so values left by an earlier test are zeroed first.
    g_wide = Wide{};
    RegisterWide(env);
  }
};

TEST_F(WideClassTest, EveryMemberIsBoundToItsOwnNativeMember) {
  Run("local w = Native.Wide.Get()\n"
      "for i = 0, 49 do w['p' .. i] = i; w['Bump' .. i](w, 1) end\n"
      "total = 0; for i = 0, 49 do total = total + w['p' .. i] end");
  // Slot 7, for example, is set to 7 and bumped by 1 * 8, giving 15.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(g_wide.values[static_cast<size_t>(i)], i + (i + 1)) << i;
  // Checks the getters too: the sum of 2i + 1 over the 50 slots is 2500.
  EXPECT_EQ(env.GetGlobal<int>("total"), 2 * (49 * 50 / 2) + 50);
}

}  // namespace
}  // namespace kingdoms
