// The environment and its references: running chunks, globals, calls with results and errors,
// raw table access, disposal.
#include "platform/lua/lua_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "platform/device/log_capture.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

// Ties one environment to a log capture and a stack check for each test. Members are built in
// order of declaration and destroyed in reverse, so log exists during the whole life of env, and
// env.L() is ready when stack is made.
class LuaEnvTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A disposed state has no stack left to compare; otherwise a surplus means that some call left
    // values behind.
    if (!env.IsDisposed()) {
      EXPECT_TRUE(stack.Balanced()) << stack.Surplus();
    }
  }
  LogCapture log;
  LuaEnv env;
  LuaStackCheck stack{env.L()};
};

TEST_F(LuaEnvTest, DoStringReportsErrorsWithTracebackAndChunkName) {
  EXPECT_TRUE(env.DoString("x = 1 + 1").ok);
  EXPECT_EQ(env.GetGlobal<int>("x"), 2);

  const LuaEnv::RunResult runtime = env.DoString("local function f() error('broken') end\nf()", "Boot");
  EXPECT_FALSE(runtime.ok);
  EXPECT_THAT(runtime.error, HasSubstr("[string \"Boot\"]:1: broken"));
  EXPECT_THAT(runtime.error, HasSubstr("stack traceback"));

  const LuaEnv::RunResult syntax = env.DoString("x = = 2");
  EXPECT_FALSE(syntax.ok);
  EXPECT_THAT(syntax.error, HasSubstr("unexpected symbol"));

  // A table without __tostring has no text of its own, so the reported message has to name its
  // type instead.
  const LuaEnv::RunResult table = env.DoString("error({})");
  EXPECT_THAT(table.error, HasSubstr("error object is a table value"));
}

TEST_F(LuaEnvTest, PrecompiledChunksAreRefused) {
  // string.dump makes a real binary chunk at run time, so the test needs no stored bytes of one
  // Lua build.
  ASSERT_TRUE(env.DoString("bytes = string.dump(function() return 1 end)").ok);
  const std::string bytes = env.GetGlobal<std::string>("bytes").value_or("");
  ASSERT_FALSE(bytes.empty());
  const LuaEnv::RunResult result = env.DoString(bytes);
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(result.error, HasSubstr("attempt to load a binary chunk"));
}

TEST_F(LuaEnvTest, GlobalsAreRawEvenUnderAStrictGlobalTable) {
  env.SetGlobal("answer", 42);
  env.SetGlobal("name", std::string("Cao"));
  // From here a lookup through the metatable would raise for an undeclared name, outside protected
  // mode. The absent result for "missing" shows that the reads are raw.
  ASSERT_TRUE(env.DoString("setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end})").ok);
  EXPECT_EQ(env.GetGlobal<int>("answer"), 42);
  EXPECT_EQ(env.GetGlobal<std::string>("name"), "Cao");
  EXPECT_FALSE(env.GetGlobal<int>("missing").has_value());
  EXPECT_FALSE(env.GetGlobal<int>("name").has_value());  // present but not an integer
  EXPECT_TRUE(env.Global("missing").IsEmpty());
}

TEST_F(LuaEnvTest, CallReturnsConvertedResults) {
  ASSERT_TRUE(env.DoString("function add(a, b) return a + b, a .. '+' .. b end").ok);
  const LuaRef add = env.Global("add");
  ASSERT_TRUE(add.IsFunction());
  // add returns two values: Call<int> yields the first, 2 + 3 = 5, the tuple takes both, and the
  // plain Call asks for none.
  EXPECT_EQ(add.Call<int>(2, 3).value, 5);
  const auto both = add.Call<std::tuple<int, std::string>>(2, 3);
  ASSERT_TRUE(both.ok);
  EXPECT_EQ(*both.value, std::make_tuple(5, std::string("2+3")));
  EXPECT_TRUE(add.Call(1, 1).ok);
}

TEST_F(LuaEnvTest, CallErrorsAreLoggedAndReturnedNeverThrown) {
  ASSERT_TRUE(env.DoString("function bad() error('no armies') end\nfunction text() return 'x' end").ok);
  const auto failed = env.Global("bad").Call<int>();
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.error, HasSubstr("no armies"));
  EXPECT_THAT(failed.error, HasSubstr("stack traceback"));
  const auto mismatch = env.Global("text").Call<int>();
  EXPECT_FALSE(mismatch.ok);
  EXPECT_THAT(mismatch.error, HasSubstr("result #1 has the wrong type (string)"));
  // The two entries are the raised error and the result mismatch. The count is taken before the
  // call on the empty reference, so that call is outside it.
  ASSERT_EQ(log.Count(LogType::Error), 2u);
  EXPECT_THAT(log.Lines()[0].text, HasSubstr("no armies"));
  EXPECT_FALSE(LuaRef().Call().ok);  // calling nothing is an error, not a crash
}

TEST_F(LuaEnvTest, TablesAreReadAndWrittenRaw) {
  const LuaRef table = env.NewTable();
  EXPECT_TRUE(table.Set(std::string("armies"), 3));
  EXPECT_TRUE(table.Set(1, std::string("first")));
  EXPECT_EQ(table.Get<int>(std::string("armies")), 3);
  EXPECT_EQ(table.Get<std::string>(1), "first");
  EXPECT_FALSE(table.Get<int>(std::string("absent")).has_value());
  EXPECT_FALSE(env.Global("print").Set(1, 2));  // not a table
  env.SetGlobal("t", table);
  ASSERT_TRUE(env.DoString("assert(t.armies == 3 and t[1] == 'first')").ok);
  // The comparison is by identity: the reference and the global name the same table, while a new
  // table differs.
  EXPECT_TRUE(table.RawEquals(env.Global("t")));
  EXPECT_FALSE(table.RawEquals(env.NewTable()));
}

TEST_F(LuaEnvTest, AfterDisposeEverythingIsInert) {
  ASSERT_TRUE(env.DoString("function f() return 1 end").ok);
  const LuaRef f = env.Global("f");
  // Two references outlive the state: f is used after Dispose, and copy is released after it.
  LuaRef copy = f;
  env.Dispose();
  EXPECT_TRUE(env.IsDisposed());
  EXPECT_EQ(env.L(), nullptr);
  EXPECT_FALSE(f.Call<int>().ok);
  EXPECT_TRUE(f.IsEmpty());
  EXPECT_FALSE(env.DoString("x = 1").ok);
  EXPECT_FALSE(env.GetGlobal<int>("x").has_value());
  EXPECT_TRUE(env.NewTable().IsEmpty());
  env.Tick();
  env.Dispose();
  copy = LuaRef();  // releasing after disposal does nothing
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(LuaEnvTest, ReleasingTheLastCopyFreesTheValue) {
  // Weak values let the test watch the inner table without keeping it alive.
  ASSERT_TRUE(env.DoString("weak = setmetatable({}, {__mode = 'v'}); weak[1] = {}").ok);
  lua_State* L = env.L();
  lua_getglobal(L, "weak");
  lua_rawgeti(L, -1, 1);
  LuaRef held = LuaRef::FromStack(L, -1);
  // With both stack slots gone, only held keeps the value from the collector.
  lua_pop(L, 2);
  LuaRef copy = held;
  held = LuaRef();
  ASSERT_TRUE(env.DoString("collectgarbage(); assert(weak[1] ~= nil)").ok);
  copy = LuaRef();
  ASSERT_TRUE(env.DoString("collectgarbage(); assert(weak[1] == nil)").ok);
}

// The collector runs generationally from the start and keeps up with young garbage without a
// full collection; a script may still choose the other mode.
TEST_F(LuaEnvTest, TheCollectorIsGenerationalAndScriptsMayChangeIt) {
  ASSERT_TRUE(env.DoString(R"(
    local base = collectgarbage("count")
    for i = 1, 200000 do local t = {i, tostring(i)} end
    growth = collectgarbage("count") - base
    previous = collectgarbage("incremental")
  )").ok);
  // 4096 KB over 200000 rounds is about 21 bytes per round, less than one table needs, so the
  // limit holds only if garbage was freed during the loop. A missing growth reads as 1e9 and
  // fails.
  EXPECT_LT(env.GetGlobal<double>("growth").value_or(1e9), 4096.0) << "KB still held after the loop";
  // collectgarbage returns the mode it replaces, which here is the one the environment started
  // with.
  EXPECT_EQ(env.GetGlobal<std::string>("previous"), "generational");
  ASSERT_TRUE(env.DoString("previous = collectgarbage('generational')").ok);
  EXPECT_EQ(env.GetGlobal<std::string>("previous"), "incremental");
}

}  // namespace
}  // namespace kingdoms
