// The binding layer on plain native classes: overloads, defaults, out and ref results,
// properties and fields, enumerations, identity, ownership, errors at the boundary.
#include "platform/lua/lua_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/lua/lua_test_support.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::LuaTest;

// Each Pick function returns its own parameter list, so a test can tell from the result which
// overload ran.
std::string PickInt(int) { return "int"; }
std::string PickDouble(double) { return "double"; }
std::string PickString(std::string_view) { return "string"; }
std::string PickIntInt(int, int) { return "int,int"; }
std::string PickBool(bool) { return "bool"; }

// The cast drops any fraction, which keeps the expected strings short: 3 * 2.0 with "m" gives
// "6m".
std::string Scale(double value, double factor, std::string unit) {
  return std::to_string(static_cast<int>(value * factor)) + unit;
}
// An optional parameter may be left out or passed as nil, and both arrive here as an empty
// optional.
std::string Greet(std::string name, std::optional<std::string> title) { return title.value_or("") + name; }

// Returns early on a negative key without touching the out parameter, so the test can see what Lua
// receives when native code never sets it.
bool TryGet(int key, int& out) {
  if (key < 0) return false;
  out = key * 10;
  return true;
}
int Split(int value, int& half, int& rest) {
  half = value / 2;
  rest = value % 2;
  return value;
}
// The wrapper marks a parameter that is read from the arguments and also returned. The function
// itself is void, so the new total is its only result.
void Grow(LuaInOut<int>& total, int by) { total.value += by; }

int Fail(int) { throw std::runtime_error("boom in native code"); }

// The values are neither zero-based nor consecutive, so passing a position instead of a value
// would show up in the result.
enum class Color { kRed = 1, kBlue = 4 };
int ColorValue(Color c) { return static_cast<int>(c) * 100; }

// Offers one of each kind of member to bind: two constructors, a writable and a const field, a
// property with accessors, and methods. The static count of destructor calls lets the ownership
// test see what the collector deleted.
struct Counter {
  Counter() = default;
  explicit Counter(int start) : value(start) {}
  int value = 0;
  const int limit = 9;
  std::string label() const { return label_; }
  void set_label(std::string l) { label_ = std::move(l); }
  int Add(int by) { return value += by; }
  Counter* Self() { return this; }
  static inline int destroyed = 0;
  ~Counter() { ++destroyed; }

 private:
  std::string label_ = "none";
};

struct Special : Counter {
  int Twice() const { return value * 2; }
};

// Owned by native code and alive for the whole run, so Lua may only borrow it and must never
// delete it.
Counter g_shared;
Counter* SharedCounter() { return &g_shared; }
int ReadValue(const Counter& c) { return c.value; }

class BindingTest : public LuaTest {
 protected:
  BindingTest() {
    // Registration order decides between overloads that both fit: the int version of Pick stands
    // before the double one, so a number with an integer value takes it. Moving the double version
    // first would change the expected results.
    LuaClass<BindingTest>(env, "Probe")
        .Static<&PickInt>("Pick")
        .Static<&PickDouble>("Pick")
        .Static<&PickString>("Pick")
        .Static<&PickIntInt>("Pick")
        .Static<&PickBool>("Pick")
        .Static<&Scale>("Scale", 2.0, std::string("m"))
        .Static<&Greet>("Greet")
        .Static<&TryGet>("TryGet")
        .Static<&Split>("Split")
        .Static<&Grow>("Grow")
        .Static<&Fail>("Fail")
        .Static<&ColorValue>("ColorValue")
        .Static<&SharedCounter>("Shared")
        .Static<&ReadValue>("ReadValue")
        .Constant("Name", "probe")
        .Constant("Limit", 35)
        .Constant("Enabled", false);
    LuaEnum(env, "Color").Value("Red", 1).Value("Blue", 4);
    LuaClass<Counter>(env, "Counter")
        .Constructor<>()
        .Constructor<int>()
        .Field<&Counter::value>("value")
        .Field<&Counter::limit>("limit")
        .Property<&Counter::label, &Counter::set_label>("label")
        .Method<&Counter::Add>("Add")
        .Method<&Counter::Self>("Self");
    // The dot in the name places the class in a nested table, Native.Outer.Special. It names
    // Counter as its base and so follows it.
    LuaClass<Special>(env, "Outer.Special").Base<Counter>().Constructor<>().Method<&Special::Twice>("Twice");
    // Counters deleted in earlier tests have raised this static count, so it starts again from
    // zero for each test.
    Counter::destroyed = 0;
  }
};

TEST_F(BindingTest, OverloadIsTheFirstWhoseCountAndTypesFit) {
  const struct {
    const char* call;
    const char* expected;
  } cases[] = {
      {"Native.Probe.Pick(3)", "int"},       {"Native.Probe.Pick(2.0)", "int"},
      {"Native.Probe.Pick(2.5)", "double"},  {"Native.Probe.Pick('x')", "string"},
      {"Native.Probe.Pick(1, 2)", "int,int"}, {"Native.Probe.Pick(true)", "bool"},
      {"Native.Probe.Pick(2^40)", "double"},  // beyond int: the double overload
  };
  for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(c.call), c.expected) << c.call;
  EXPECT_THAT(RunError("Native.Probe.Pick(1, 'a')"), HasSubstr("no overload of 'Probe.Pick' takes (number, string)"));
  // Every Pick overload needs at least one argument, so an empty call fits none of them.
  EXPECT_THAT(RunError("Native.Probe.Pick()"), HasSubstr("no overload"));
}

TEST_F(BindingTest, TrailingDefaultsAndOptionalsFillMissingArguments) {
  const struct {
    const char* call;
    const char* expected;
  } cases[] = {
      {"Native.Probe.Scale(3)", "6m"},
      {"Native.Probe.Scale(3, 3)", "9m"},
      {"Native.Probe.Scale(3, 3, 'km')", "9km"},
      {"Native.Probe.Greet('Liu')", "Liu"},
      {"Native.Probe.Greet('Liu', 'Lord ')", "Lord Liu"},
      {"Native.Probe.Greet('Liu', nil)", "Liu"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(c.call), c.expected) << c.call;
  EXPECT_THAT(RunError("Native.Probe.Scale()"), HasSubstr("no overload"));
  // Defaults only fill in arguments that are absent; a fourth argument is one too many and is
  // refused rather than ignored.
  EXPECT_THAT(RunError("Native.Probe.Scale(1, 2, 'm', 4)"), HasSubstr("no overload"));
  // The count covers the optional parameter: one argument is required and two are accepted.
  EXPECT_THAT(RunError("Native.Probe.Greet()"), HasSubstr("expected 1 to 2 arguments, got 0"));
}

TEST_F(BindingTest, OutAndRefParametersComeBackAfterTheResult) {
  Run("ok, v = Native.Probe.TryGet(3)");
  EXPECT_EQ(env.GetGlobal<bool>("ok"), true);
  EXPECT_EQ(env.GetGlobal<int>("v"), 30);
  // The negative key takes TryGet's early return, which leaves the out parameter as the binding
  // layer initialised it.
  Run("ok, v = Native.Probe.TryGet(-1)");
  EXPECT_EQ(env.GetGlobal<bool>("ok"), false);
  EXPECT_EQ(env.GetGlobal<int>("v"), 0);  // the out value is still returned
  // The return value comes first, then the out parameters in declaration order: 7, then 7 / 2 = 3,
  // then 7 % 2 = 1.
  Run("r, half, rest = Native.Probe.Split(7)");
  EXPECT_EQ(env.GetGlobal<int>("r"), 7);
  EXPECT_EQ(env.GetGlobal<int>("half"), 3);
  EXPECT_EQ(env.GetGlobal<int>("rest"), 1);
  // With no return value ahead of it, the updated total is the first result: 5 + 4 = 9.
  Run("total = Native.Probe.Grow(5, 4)");
  EXPECT_EQ(env.GetGlobal<int>("total"), 9);
  EXPECT_THAT(RunError("Native.Probe.Grow('x', 4)"), HasSubstr("bad argument #1 to 'Grow' (integer expected, got string)"));
}

TEST_F(BindingTest, ArgumentsConvertByTheDocumentedRules) {
  // The rules are stricter than Lua's own: the string '3' is not turned into a number. An
  // unrelated userdata such as io.stdout must be told apart from a bound object, not read as one.
  const struct {
    const char* call;
    const char* error;
  } cases[] = {
      {"Native.Probe.TryGet(2.5)", "number has no integer representation"},
      {"Native.Probe.TryGet('3')", "integer expected, got string"},
      {"Native.Probe.TryGet(2^40)", "out of range"},
      {"Native.Probe.ReadValue(nil)", "Counter expected, got nil"},
      {"Native.Probe.ReadValue(Native.Color)", "Counter expected, got table"},
      {"Native.Probe.ReadValue(io.stdout)", "Counter expected, got userdata"},
  };
  for (const auto& c : cases) EXPECT_THAT(RunError(c.call), HasSubstr(c.error)) << c.call;
}

TEST_F(BindingTest, ConstantsKeepTheirLuaTypes) {
  EXPECT_EQ(Eval<std::string>("Native.Probe.Name"), "probe");
  // math.type distinguishes integers from floats, so "integer35" shows that 35 was not stored as
  // 35.0.
  EXPECT_EQ(Eval<std::string>("math.type(Native.Probe.Limit) .. tostring(Native.Probe.Limit)"), "integer35");
  // The comparison is with false itself, because a constant that was never set would be nil and
  // would also count as untrue.
  EXPECT_EQ(Eval<bool>("Native.Probe.Enabled == false"), true);
}

TEST_F(BindingTest, EnumerationsAreNamedIntegers) {
  EXPECT_EQ(Eval<int>("Native.Color.Blue"), 4);
  EXPECT_EQ(Eval<int>("Native.Probe.ColorValue(Native.Color.Red)"), 100);
}

TEST_F(BindingTest, PropertiesAndFieldsReadAndWrite) {
  Run("c = Native.Counter.New(5); c.value = c.value + 1; c.label = 'guards'; c:Add(4)");
  // 5 from the constructor, plus 1 through the field, plus 4 through Add, makes 10.
  EXPECT_EQ(Eval<int>("c.value"), 10);
  EXPECT_EQ(Eval<std::string>("c.label"), "guards");
  EXPECT_EQ(Eval<int>("c.limit"), 9);
  // limit is const in C++, so it can be read like any field but has no setter to write through.
  EXPECT_THAT(RunError("c.limit = 3"), HasSubstr("Counter has no writable member 'limit'"));
  EXPECT_THAT(RunError("return c.missing"), HasSubstr("Counter has no member 'missing'"));
  EXPECT_THAT(RunError("c.value = 'x'"), HasSubstr("integer expected, got string"));
  // Reading an unknown name from the class table gives nil, unlike the same read on an instance
  // just above, which raises an error.
  EXPECT_EQ(Eval<bool>("Native.Counter.missing == nil"), true);
}

TEST_F(BindingTest, DerivedClassesInheritMembersAndNestUnderDottedNames) {
  // Add is declared on Counter and reached through Special; it raises the value from 0 to 21,
  // which Twice then doubles to 42.
  Run("s = Native.Outer.Special.New(); s:Add(21)");
  EXPECT_EQ(Eval<int>("s:Twice()"), 42);
  EXPECT_EQ(Eval<int>("Native.Probe.ReadValue(s)"), 21);  // converts to its base
  // The dot call passes a self of the wrong type on purpose. A derived object converts to its
  // base, but a base object is not accepted where the derived class is needed.
  EXPECT_THAT(RunError("s.Twice(Native.Counter.New())"), HasSubstr("bad self (Outer.Special expected, got Counter)"));
}

TEST_F(BindingTest, TheSameNativeObjectIsTheSameLuaValue) {
  Run("a = Native.Probe.Shared(); b = Native.Probe.Shared()");
  // rawequal ignores any __eq metamethod, so this proves that there is one Lua value per native
  // object.
  EXPECT_EQ(Eval<bool>("rawequal(a, b)"), true);
  EXPECT_EQ(Eval<bool>("rawequal(a, a:Self())"), true);
  Run("c = Native.Counter.New()");
  // The same holds for an object that Lua owns: a method returning its own address gives back the
  // existing value, not a second one that might delete the object again.
  EXPECT_EQ(Eval<bool>("rawequal(c, c:Self())"), true);
  EXPECT_EQ(Eval<bool>("rawequal(c, Native.Counter.New())"), false);
}

TEST_F(BindingTest, LuaOwnedObjectsAreDeletedByTheCollectorBorrowedOnesNot) {
  // Both locals are cleared before the full collection, so neither value can be reached any more
  // and both are collected.
  Run("local c = Native.Counter.New(); local s = Native.Probe.Shared(); c = nil; s = nil; collectgarbage()");
  // Only the constructed counter is deleted. A count of 2 would mean that the collector had also
  // destroyed the shared native object.
  EXPECT_EQ(Counter::destroyed, 1);
}

TEST_F(BindingTest, NativeExceptionsBecomeLuaErrors) {
  Run("ok, message = pcall(Native.Probe.Fail, 1)");
  EXPECT_EQ(env.GetGlobal<bool>("ok"), false);
  EXPECT_THAT(env.GetGlobal<std::string>("message").value_or(""), HasSubstr("boom in native code"));
}

TEST_F(BindingTest, BoundFunctionsWorkInsideCoroutines) {
  // Inside a coroutine, bound functions run on that coroutine's own Lua state and not on the main
  // one. The first call yields a result and the second raises an error after the resume, which
  // covers both ways out.
  Run("local co = coroutine.wrap(function(x) local a = Native.Probe.Pick(x); coroutine.yield(a)\n"
      "  return pcall(Native.Probe.Fail, 1) end)\n"
      "first = co(7); ok, message = co()");
  EXPECT_EQ(env.GetGlobal<std::string>("first"), "int");
  EXPECT_EQ(env.GetGlobal<bool>("ok"), false);
  EXPECT_THAT(env.GetGlobal<std::string>("message").value_or(""), HasSubstr("boom in native code"));
}

TEST_F(BindingTest, RegistrationLeavesTheStackBalanced) {
  LuaStackCheck check(env.L());
  // Registering Counter again adds to the existing class. Plus gets two overloads, and the one
  // with a default of 1 serves the call without an argument below: 1 + 1 = 2.
  LuaClass<Counter>(env, "Counter").Method<&Counter::Add>("Plus").Method<&Counter::Add>("Plus", 1);
  LuaEnum(env, "More").Value("A", 1);
  EXPECT_TRUE(check.Balanced());
  EXPECT_EQ(Eval<int>("Native.Counter.New(1):Plus()"), 2);
}

}  // namespace
}  // namespace kingdoms
