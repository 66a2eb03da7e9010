/*
 * Exercises the schema builder through ProtocolMgr::Init, so parsing, section order and table
 * replacement are tested together. Layouts are compared as text made by Show, and failures by the
 * error lines that LogCapture collects. The cases run from a complete schema through field order
 * and identifier parsing to a table of broken schemas, a failed reload and a field type that no
 * structure defines.
 */
#include "net/protocol_dispose.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/protocol_mgr.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the order of the captured lines and leaves out other log types, so tests can compare exact
// lists of errors.
std::vector<std::string> ErrorTexts(const LogCapture& log) {
  std::vector<std::string> texts;
  for (const auto& line : log.Lines()) {
    if (line.type == LogType::Error) texts.push_back(line.text);
  }
  return texts;
}

// "name:type[] ..." for a layout, inline layouts in braces.
std::string Show(const Protocol& layout) {
  std::string text;
  for (const ProtocolItem& item : layout.items()) {
    if (!text.empty()) text += " ";
    text += item.name() + ":" + item.NoteType();
    // Recurses into inline layouts. A single inline structure has an empty type name and prints as
    // one:{...}, while a list of them prints as many:localStruct[]{...}.
    if (item.childProtocol() != nullptr) text += "{" + Show(*item.childProtocol()) + "}";
  }
  return text;
}

constexpr const char* kExample = R"({
  "struct": {"Item": {"id": "uint32", "count": "uint16"}},
  "encode": {"1001": {"name": "string", "items": ["Item"]}},
  "decode": {"1002": "Item"}
})";

// Message 1002 names Item as its whole body, so its fields must equal those of Item while its
// address differs. Message 1001 only uses Item as a field type, which stays a name.
TEST(ProtocolMgrTest, LoadsStructsAndBothDirectionsWithACopyPerMessage) {
  LogCapture log;
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(kExample));
  EXPECT_THAT(ErrorTexts(log), ::testing::IsEmpty());
  ASSERT_NE(mgr.GetStruct("Item"), nullptr);
  EXPECT_EQ(Show(*mgr.GetStruct("Item")), "id:uint32 count:uint16");
  EXPECT_EQ(Show(*mgr.GetAllCTS()->at(1001)), "name:string items:Item[]");
  EXPECT_EQ(Show(*mgr.GetAllSTC()->at(1002)), "id:uint32 count:uint16");
  EXPECT_NE(mgr.GetAllSTC()->at(1002).get(), mgr.GetStruct("Item")) << "a message gets its own copy";
}

// "z" stands before "a" to show that members are not sorted. The second element of "list" is
// ignored, and "Missing" loads although no structure has that name.
TEST(ProtocolMgrTest, FieldsKeepDocumentOrderAndNestInline) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {},
    "encode": {"7": {"z": "uint8", "a": "int16", "list": ["uint8", "string"],
                     "one": {"y": "bool", "deep": {"x": "binary"}},
                     "many": [{"k": "float", "v": ["Missing"]}]}}})"));
  EXPECT_EQ(Show(*mgr.GetAllCTS()->at(7)),
            "z:uint8 a:int16 list:uint8[] one:{y:bool deep:{x:binary}} many:localStruct[]{k:float v:Missing[]}");
}

// "10" and "0010" both parse to 10, so the second is reported and dropped. " +20 " is trimmed and
// gives 20, which with -3 makes three entries. A bad identifier skips its own message but does not
// fail the section, so Init still succeeds.
TEST(ProtocolMgrTest, IdentifiersParseAsDecimalAndTheFirstOneStays) {
  LogCapture log;
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {},
    "encode": {"10": {"first": "uint8"}, "abc": {}, "0010": {"second": "uint8"}, " +20 ": {}, "-3": {},
               "99999999999": {}, "1e3": {}, "": {}}})"));
  EXPECT_THAT(ErrorTexts(log), ElementsAre("encode protocol id error:abc", "encode protocol id has exist:0010",
                                           "encode protocol id error:99999999999", "encode protocol id error:1e3",
                                           "encode protocol id error:"));
  const MessageTable& cts = *mgr.GetAllCTS();
  EXPECT_EQ(cts.size(), 3u);
  EXPECT_EQ(Show(*cts.at(10)), "first:uint8");
  EXPECT_TRUE(cts.contains(20));
  EXPECT_TRUE(cts.contains(-3));
}

// Each row: a schema, the error lines it gives, and which tables it leaves built.
struct LoadFailure {
  const char* name;
  const char* json;
  std::vector<std::string> errors;  // each a substring of the matching error line
  // Sections are built in the order struct, encode, decode and the first failure stops the load,
  // so no true can follow a false in a row.
  bool structBuilt, ctsBuilt, stcBuilt;
};

class ProtocolLoadFailureTest : public ::testing::TestWithParam<LoadFailure> {};

// Each row uses a fresh manager, so a table that has a value can only come from this Init.
TEST_P(ProtocolLoadFailureTest, LogsAndKeepsWhatWasBuilt) {
  const LoadFailure& row = GetParam();
  LogCapture log;
  ProtocolMgr mgr;
  EXPECT_FALSE(mgr.Init(row.json));
  const std::vector<std::string> errors = ErrorTexts(log);
  // Has to stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(errors.size(), row.errors.size()) << ::testing::PrintToString(errors);
  for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_THAT(errors[i], HasSubstr(row.errors[i]));
  EXPECT_EQ(mgr.GetAllStruct().has_value(), row.structBuilt);
  EXPECT_EQ(mgr.GetAllCTS().has_value(), row.ctsBuilt);
  EXPECT_EQ(mgr.GetAllSTC().has_value(), row.stcBuilt);
}

// An unknown structure gives three lines: FindStruct logs the failed lookup, then GetProtocols
// logs the reason and the message key. In EmptyArrayField the valid field "ok" does not save its
// message or the section. The row names become test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ProtocolLoadFailureTest,
    ::testing::Values(
        LoadFailure{"EmptyText", "", {"Json text is null"}, false, false, false},
        LoadFailure{"NotJson", "{\"struct\": ", {"Load json error:"}, false, false, false},
        LoadFailure{"NullSection", R"({"struct": null, "encode": {}, "decode": {}})", {"jsonData is null"},
                    false, false, false},
        LoadFailure{"MissingSection", R"({"struct": {}, "encode": {}})", {"decode"}, true, true, false},
        LoadFailure{"EmptyArrayField", R"({"struct": {}, "encode": {"5": {"ok": "uint8", "bad": []}}, "decode": {}})",
                    {"bad", "protocol error dateKey:5"}, true, false, false},
        LoadFailure{"NumberField", R"({"struct": {"S": {"n": 3}}, "encode": {}, "decode": {}})",
                    {"field n", "protocol error dateKey:S"}, false, false, false},
        LoadFailure{"StructBodyAsString", R"({"struct": {"A": {"x": "uint8"}, "B": "A"}, "encode": {}, "decode": {}})",
                    {"must be an object", "protocol error dateKey:B"}, false, false, false},
        LoadFailure{"UnknownStructureName", R"({"struct": {}, "encode": {}, "decode": {"9": "Nope"}})",
                    {"can not find struct of Nope", "unknown structure Nope", "protocol error dateKey:9"},
                    true, true, false},
        LoadFailure{"NestedEmptyArray", R"({"struct": {}, "encode": {}, "decode": {"4": {"in": {"deep": [[]]}}}})",
                    {"deep", "protocol error dateKey:4"}, true, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

// The new "struct" section is complete before "encode" fails on the null field, so Other is
// present. The encode table is assigned only after its section succeeds and decode is never
// reached, so 1001 and 1002 survive from the first load.
TEST(ProtocolMgrTest, AFailedReloadKeepsTheTablesOfTheSectionsAfterIt) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(kExample));
  LogCapture log;
  EXPECT_FALSE(mgr.Init(R"({"struct": {"Other": {"x": "uint8"}}, "encode": {"1": {"bad": null}}, "decode": {}})"));
  EXPECT_NE(mgr.GetStruct("Other"), nullptr) << "struct was replaced before encode failed";
  EXPECT_TRUE(mgr.GetAllCTS()->contains(1001));
  EXPECT_TRUE(mgr.GetAllSTC()->contains(1002));
}

// Loading must stay silent about Ghost; the single error line comes from the GetStruct call.
TEST(ProtocolMgrTest, UnknownFieldTypeLoadsAndGetStructReportsIt) {
  LogCapture log;
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "encode": {"1": {"x": "Ghost"}}, "decode": {}})"));
  EXPECT_THAT(ErrorTexts(log), ::testing::IsEmpty());
  EXPECT_EQ(mgr.GetStruct("Ghost"), nullptr);
  EXPECT_THAT(ErrorTexts(log), ElementsAre("can not find struct of Ghost"));
}

}  // namespace
}  // namespace kingdoms
