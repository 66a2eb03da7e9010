/*
 * Checks the step programs that ProtocolMgr compiles from a JSON schema, with one step for each
 * field in schema order. Both tests initialise a manager from an inline schema, fetch a message's
 * program through MessageProgram and compare its steps with the expected ones. The first looks at
 * how fixed-width fields are grouped into runs, the second at how references between structures
 * share child programs.
 */
#include "net/layout_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/protocol_mgr.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

const LayoutProgram& MessageProgram(const ProtocolMgr& mgr, int id) {
  const Protocol& layout = *mgr.GetAllSTC()->at(id);
  const LayoutProgram* program = mgr.CompiledLayout(layout);
  EXPECT_NE(program, nullptr);
  return *program;
}

// What each step of a program compiled into: its code, and the run it starts.
struct StepRow {
  const char* field;
  StepCode code;
  // Total byte width of the run that begins at this step, or 0 when the step begins none.
  std::uint32_t run;
};

TEST(LayoutProgramTest, RunsOfFixedWidthFieldsAreMarkedOnTheirFirstStep) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {"P": {"x": "int16"}}, "encode": {}, "decode": {"1": {
      "a": "uint8", "b": "int16", "c": "float", "s": "string", "d": "bool", "l": ["uint32"], "e": "uint64",
      "f": "float32", "p": "P", "g": "int32", "ghost": "Ghost", "h": "uint16"}}})"));
  // A run's width is the sum of its fields: a, b and c give 1 + 2 + 8 = 11, and e and f give 8 + 4
  // = 12. Strings, lists and structures end a run, even P, which holds just one int16.
  const std::vector<StepRow> rows = {
      {"a", StepCode::kUInt8, 11},  {"b", StepCode::kInt16, 0},   {"c", StepCode::kFloat, 0},
      {"s", StepCode::kString, 0},  {"d", StepCode::kBool, 1},    {"l", StepCode::kList, 0},
      {"e", StepCode::kUInt64, 12}, {"f", StepCode::kFloat32, 0}, {"p", StepCode::kStruct, 0},
      {"g", StepCode::kInt32, 4},   {"ghost", StepCode::kMissingStruct, 0}, {"h", StepCode::kUInt16, 2},
  };
  const LayoutProgram& program = MessageProgram(mgr, 1);
  // Fatal on a mismatch, because the loop indexes both sequences by the row count.
  ASSERT_EQ(program.steps().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LayoutStep& step = program.steps()[i];
    SCOPED_TRACE(rows[i].field);
    EXPECT_EQ(step.item->name(), rows[i].field);
    EXPECT_EQ(step.code, rows[i].code);
    EXPECT_EQ(step.run, rows[i].run);
    EXPECT_EQ(step.dispatch, Dispatch(rows[i].code, rows[i].run != 0));
  }
  EXPECT_EQ(program.steps()[5].element, StepCode::kUInt32);
  EXPECT_FALSE(program.flat());
}

TEST(LayoutProgramTest, StructuresResolveToOneProgramEachAndCyclesPointBack) {
  // Declared ahead of the manager so that the count at the end covers everything Init logs.
  LogCapture log;
  ProtocolMgr mgr;
  // B is named before it is defined; A and B refer to each other.
  ASSERT_TRUE(mgr.Init(R"({"struct": {"A": {"b": "B", "n": "uint8"}, "B": {"as": ["A"], "in": {"v": "uint8"}}},
      "encode": {}, "decode": {"1": {"a": "A", "b": ["B"]}, "2": "A"}})"));
  const LayoutProgram& one = MessageProgram(mgr, 1);
  const LayoutProgram* a = one.steps()[0].child;
  // Field b is a list, and its child is the program of the element structure B.
  const LayoutProgram* b = one.steps()[1].child;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(&a->layout(), mgr.GetAllStruct()->at("A").get());
  EXPECT_EQ(a->steps()[0].child, b) << "one program per structure";
  EXPECT_EQ(b->steps()[0].child, a) << "the cycle points back";
  EXPECT_EQ(&b->steps()[1].child->layout(), b->layout().items()[1].childProtocol()) << "inline layout";
  EXPECT_TRUE(b->steps()[1].child->flat());
  // Message 2 copies A's fields: its own program, sharing A's structure programs.
  EXPECT_EQ(MessageProgram(mgr, 2).steps()[0].child, b);
  EXPECT_EQ(log.Count(LogType::Error), 0u) << "names are resolved without error lines";
}

}  // namespace
}  // namespace kingdoms
