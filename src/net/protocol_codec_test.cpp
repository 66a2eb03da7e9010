/*
 * Exercises ProtocolMgr in both directions, turning Lua tables into wire bytes and payloads back
 * into tables, under message layouts given as JSON. A test loads a schema with Init, then goes
 * through the fixture: Encode evaluates a Lua expression and returns the payload as hex text or
 * "FAIL", while Decode leaves the result in the Lua global msg, which Holds then queries with a
 * Lua condition. Both directions share one Lua state per test, so msg survives from one Decode to
 * the next, and a Holds about a message belongs after a Decode that succeeded. Error lines are
 * collected by a LogCapture that has to exist before the call whose output is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <lua.hpp>
#include <string>
#include <vector>

#include "net/codec_test_support.h"
#include "net/protocol_mgr.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;

// Digits are taken in pairs from wherever the last pair or space ended, so "03 E9" and "03E9" both
// give {0x03, 0xE9}. An empty string gives an empty payload, and text that does not start with a
// hex digit makes std::stoi throw.
std::vector<std::uint8_t> Bytes(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// The separator goes before each byte except the first, so there is no trailing space and results
// can be compared with literals by plain equality. No bytes give an empty string.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    // Two digits and the terminating NUL need three chars.
    char two[4];
    std::snprintf(two, sizeof two, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

// Lines of other log types are left out, so an empty result means no error was logged. Each line
// keeps a closing newline, which lets a test pin the end of a message by searching for text that
// ends in "\n".
std::string ErrorText(const LogCapture& log) {
  std::string text;
  for (const auto& line : log.Lines()) {
    if (line.type == LogType::Error) text += line.text + "\n";
  }
  return text;
}

// A Lua state with a deep-equality helper `same(a, b)`; every call checks the stack balance.
class CodecTest : public ::testing::Test {
 protected:
  // The standard libraries must be open before expressions run, since the tests call string.rep,
  // setmetatable and math.type. The comparison helper is loaded into this same state and is
  // therefore visible to Holds.
  CodecTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    Run(testing::kLuaSameFunction);
  }
  // Managers are locals of the test bodies, so they are destroyed before the state is closed here.
  ~CodecTest() override { lua_close(L); }

  // ASSERT_EQ needs a void function and returns from this one only; the caller carries on after a
  // failure. The message operand is evaluated only on failure, when Lua has left the error text on
  // top of the stack.
  void Run(const std::string& chunk) {
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
  }
  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    // The prefix turns an expression into a chunk that returns it. Compiling and calling are
    // separate steps so that a syntax error is reported with the expression and a runtime error
    // with Lua's own message.
    ASSERT_EQ(luaL_loadstring(L, ("return " + expression).c_str()), LUA_OK) << expression;
    // Asking for exactly one result keeps the stack growth at one slot, also for the expression
    // nil.
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
  }

  // The encoded payload of the table expression, or "FAIL".
  std::string Encode(ProtocolMgr& mgr, const std::string& table, std::string* bridgeError = nullptr) {
    Push(table);
    // Taken after the push, so the later comparison demands that the encoder leaves the table in
    // place and adds nothing above it.
    const int top = lua_gettop(L);
    std::span<const std::uint8_t> bytes;
    // Starting from -1 makes the failure check below meaningful: a length of 0 can only come from
    // the call having written it.
    int length = -1;
    const bool ok = mgr.LuaTableToBytes(L, -1, bytes, length, bridgeError);
    EXPECT_EQ(lua_gettop(L), top);
    lua_pop(L, 1);
    // The span covers the whole fixed-size panel on success and failure alike; only its first
    // length bytes are the message.
    EXPECT_EQ(bytes.size(), ProtocolMgr::kPanelSize);
    if (!ok) {
      EXPECT_EQ(length, 0);
      return "FAIL";
    }
    // The span does not own its bytes, so they become text here, before another encode can run.
    return Hex(bytes.first(static_cast<std::size_t>(length)));
  }

  // Decodes the payload into the global `msg`; false when it was dropped.
  bool Decode(ProtocolMgr& mgr, std::span<const std::uint8_t> payload) {
    const int top = lua_gettop(L);
    const bool ok = mgr.BytesToLuaTable(L, payload);
    // A decoded message adds one value to the stack; a dropped one must leave nothing behind,
    // however deep the decoder was when it gave up.
    EXPECT_EQ(lua_gettop(L), top + (ok ? 1 : 0));
    // The global msg is not touched on this path and still holds the message of the previous
    // successful call.
    if (!ok) return false;
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    // Pops the table, which brings the stack back to its height at entry.
    lua_setglobal(L, "msg");
    return true;
  }

  // Lua truth applies: only nil and false are false, so a bare number such as 0 would count as
  // true. Conditions are therefore written as comparisons.
  bool Holds(const std::string& condition) {
    Push(condition);
    const bool holds = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return holds;
  }

  // Owned by the fixture: opened in the constructor, closed in the destructor.
  lua_State* L;
};

// Messages 1001 and 1003 have the same members in opposite order, so a test can tell that the wire
// order comes from the JSON text and not from sorted names or Lua's table order. Message 1002 is
// given as a structure name instead of a member list.
constexpr const char* kExample = R"({
  "struct": {"Item": {"id": "uint32", "count": "uint16"}},
  "encode": {"1001": {"name": "string", "items": ["Item"]}, "1003": {"items": ["Item"], "name": "string"}},
  "decode": {"1002": "Item"}
})";

// The first payload reads: id 1001 as 03 E9, string length 00 03 and "abc", list count 00 01, then
// id 7 in four bytes and count 2 in two. That makes 15 bytes.
TEST_F(CodecTest, EncodesNameAndItemListByteForByteInLayoutOrder) {
  LogCapture log;
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(kExample));
  EXPECT_EQ(Encode(mgr, "{_id = 1001, name = 'abc', items = {{id = 7, count = 2}}}"),
            "03 E9 00 03 61 62 63 00 01 00 00 00 07 00 02");
  EXPECT_EQ(Encode(mgr, "{_id = 1003, name = 'abc', items = {{id = 7, count = 2}}}"),
            "03 EB 00 01 00 00 00 07 00 02 00 03 61 62 63")
      << "swapped members swap their bytes";
  // An empty string and an empty list still cost their two-byte length and count, hence four zero
  // bytes after the id.
  EXPECT_EQ(Encode(mgr, "{_id = 1001, name = '', items = {}, extra = 5}"), "03 E9 00 00 00 00")
      << "members outside the layout are ignored";
  ASSERT_TRUE(Decode(mgr, Bytes("03 EA 00 00 00 07 00 02")));
  EXPECT_TRUE(Holds("same(msg, {_id = 1002, id = 7, count = 2})"));
  ASSERT_TRUE(Decode(mgr, Bytes("03 EA 00 00 00 07 00 02 FF FF")));
  EXPECT_TRUE(Holds("same(msg, {_id = 1002, id = 7, count = 2})")) << "trailing bytes are ignored";
  EXPECT_EQ(ErrorText(log), "");
}

// One field `v` of the type, followed by a marker byte that shows where the field ended.
struct TypeRow {
  const char* type;   // JSON of the field's type
  const char* value;  // Lua expression
  const char* hex;    // the field's bytes
  // One-way rows are those where the other direction would not give the same value: 65536 + 5 goes
  // out as 00 05, but 00 05 comes back as plain 5.
  enum Way { kBoth, kEncode, kDecode } way = kBoth;
};

// Each row is spliced into a schema with message 1 for encoding and message 2 for decoding. The
// marker 126, 7E on the wire, follows the field, so a field that writes or reads a byte too many
// or too few shifts it and fails the comparison.
TEST_F(CodecTest, TypeTable) {
  // Some pairs of rows pin differences between the directions. A list of "float" is written with
  // 8-byte elements but read with 4-byte ones, while a single "float" takes 8 bytes both ways. A
  // list of "bool" is given as numbers and comes back as booleans. In a list type only the first
  // entry counts, so ["uint8", "string"] is a list of bytes. A nil structure writes nothing, yet
  // inside a list it still counts: {x = 1}, nil, {x = 3} gives count 3 and only two element bytes.
  const std::vector<TypeRow> rows = {
      {R"("uint8")", "200", "C8"},
      {R"("int8")", "-2", "FE"},
      {R"("uint16")", "65535", "FF FF"},
      {R"("int16")", "-2", "FF FE"},
      {R"("uint32")", "4000000000", "EE 6B 28 00"},
      {R"("uint")", "7", "00 00 00 07"},
      {R"("int32")", "-2", "FF FF FF FE"},
      {R"("int")", "-2", "FF FF FF FE"},
      {R"("int64")", "-2", "FF FF FF FF FF FF FF FE"},
      {R"("uint64")", "0x0102030405060708", "01 02 03 04 05 06 07 08"},
      {R"("uint16")", "65536 + 5", "00 05", TypeRow::kEncode},
      {R"("int32")", "3.0", "00 00 00 03", TypeRow::kEncode},
      {R"("int32")", "'12'", "00 00 00 0C", TypeRow::kEncode},
      {R"("float32")", "1.5", "3F C0 00 00"},
      {R"("float64")", "1.5", "3F F8 00 00 00 00 00 00"},
      {R"("float")", "1.5", "3F F8 00 00 00 00 00 00"},
      {R"(["float"])", "{1.5}", "00 01 3F F8 00 00 00 00 00 00", TypeRow::kEncode},
      {R"(["float"])", "{1.5, -2}", "00 02 3F C0 00 00 C0 00 00 00", TypeRow::kDecode},
      {R"(["float32"])", "{1.5}", "00 01 3F C0 00 00"},
      {R"(["float64"])", "{1.5}", "00 01 3F F8 00 00 00 00 00 00"},
      {R"("bool")", "true", "01"},
      {R"("bool")", "false", "00"},
      {R"("bool")", "true", "07", TypeRow::kDecode},
      {R"(["bool"])", "{1, 0}", "00 02 01 00", TypeRow::kEncode},
      {R"(["bool"])", "{true, false}", "00 02 01 00", TypeRow::kDecode},
      {R"("string")", "''", "00 00"},
      {R"("string")", "'三'", "00 03 E4 B8 89"},
      {R"(["string"])", "{'三'}", "00 01 00 03 E4 B8 89"},
      {R"("string")", "12", "00 02 31 32", TypeRow::kEncode},
      {R"("string")", "'\\u{FFFD}A\\u{FFFD}\\u{FFFD}'", "00 05 FF 41 E2 82 C0", TypeRow::kDecode},
      {R"("binary")", "'\\0\\255'", "00 02 00 FF"},
      {R"(["binary"])", "{'ab', '\\255'}", "00 02 00 02 61 62 00 01 FF"},
      {R"(["uint8"])", "{}", "00 00"},
      {R"(["uint8", "string"])", "{1, 2, 3}", "00 03 01 02 03"},
      {R"(["int16"])", "{-1, 2}", "00 02 FF FF 00 02"},
      {R"({"x": "uint8", "y": "string"})", "{x = 5, y = 'a'}", "05 00 01 61"},
      {R"({"x": "uint8"})", "nil", "", TypeRow::kEncode},
      {R"([{"x": "uint8"}])", "{{x = 1}, {x = 2}}", "00 02 01 02"},
      {R"([{"x": "uint8"}])", "{{x = 1}, nil, {x = 3}}", "00 03 01 03", TypeRow::kEncode},
      {R"({"inner": {"deep": ["uint16"]}})", "{inner = {deep = {258}}}", "00 01 01 02"},
  };
  LogCapture log;
  for (const TypeRow& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " " + row.value);
    // The layout differs per row, so each row gets a manager of its own.
    ProtocolMgr mgr;
    ASSERT_TRUE(mgr.Init(std::string(R"({"struct": {}, "encode": {"1": {"v": )") + row.type +
                         R"(, "end": "uint8"}}, "decode": {"2": {"v": )" + row.type + R"(, "end": "uint8"}}})"));
    // A field without bytes must not leave a doubled space, since the encoded text is compared
    // exactly: a nil structure is expected as "00 01 7E".
    const std::string field = std::string(row.hex).empty() ? "" : std::string(row.hex) + " ";
    if (row.way != TypeRow::kDecode) {
      // The member is written ['end'] because end is a reserved word in Lua.
      EXPECT_EQ(Encode(mgr, std::string("{_id = 1, ['end'] = 126, v = ") + row.value + "}"), "00 01 " + field + "7E");
    }
    if (row.way != TypeRow::kEncode) {
      ASSERT_TRUE(Decode(mgr, Bytes("00 02 " + field + "7E")));
      EXPECT_TRUE(Holds(std::string("same(msg, {_id = 2, ['end'] = 126, v = ") + row.value + "})"));
      // Lua holds 126 == 126.0 to be true, so equality alone would not show that the number
      // arrived as an integer.
      EXPECT_TRUE(Holds("math.type(msg['end']) == 'integer'"));
    }
  }
  EXPECT_EQ(ErrorText(log), "");
}

TEST_F(CodecTest, DecodedNumbersKeepTheirLuaKinds) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "encode": {},
      "decode": {"3": {"i": "uint32", "u": "uint64", "f": "float32"}}})"));
  // After the id come four FF bytes for i, the eight bytes of 2^64 - 2 for u, and 3F 80 00 00,
  // which is 1.0 as a 32-bit float.
  ASSERT_TRUE(Decode(mgr, Bytes("00 03 FF FF FF FF FF FF FF FF FF FF FF FE 3F 80 00 00")));
  // A 32-bit value with its top bit set must stay positive, as 4294967295 and not -1.
  EXPECT_TRUE(Holds("math.type(msg.i) == 'integer' and msg.i == 4294967295"));
  EXPECT_TRUE(Holds("msg.u == -2")) << "uint64 above 2^63-1 wraps into Lua's signed integers";
  EXPECT_TRUE(Holds("math.type(msg.f) == 'float' and msg.f == 1.0"));
}

// A failure is reported either in the log or through the caller's error string. No row expects
// both, and a nil argument expects neither.
struct EncodeFailure {
  const char* table;
  const char* logged;       // substring of the error lines; empty: no error line
  const char* bridgeError;  // substring of the caller's error; empty: none
};

TEST_F(CodecTest, EncodeFailuresSendNothing) {
  // A missing or non-numeric _id goes to the caller's string, while an unknown id and bad fields
  // go to the log. List elements are counted from 1, so {1, 'x'} fails at #2. An inline structure
  // has no name, which leaves the parentheses empty for p. The last row needs 2 bytes of id, 2 for
  // n, 2 of string length and 2044 of text: 2050 in all, two over the limit.
  const std::vector<EncodeFailure> rows = {
      {"nil", "", ""},
      {"{_id = 5}", "ctos can not find protocol Id:5", ""},
      {"{name = 'x'}", "", "_id"},
      {"{_id = 'abc'}", "", "_id"},
      {"{_id = 1, n = 1}", "协议id:1参数错误 ：字段s==null， 类型string", ""},
      {"{_id = 1, n = 1, s = {}}", "field 's' (string): string expected, got table", ""},
      {"{_id = 1, n = 1.5, s = ''}", "field 'n' (uint16): integer expected, got number", ""},
      {"{_id = 1, n = true, s = ''}", "field 'n' (uint16): integer expected, got boolean", ""},
      {"{_id = 2, b = 1}", "field 'b' (bool): boolean expected, got number", ""},
      {"{_id = 3}", "field 'l' (uint8[]): list table expected, got nil", ""},
      {"{_id = 3, l = {1, 'x'}}", "field 'l' (uint8[]) element #2: integer expected", ""},
      {"{_id = 4, p = 7}", "field 'p' (): table expected, got number", ""},
      {"{_id = 1, n = 1, s = string.rep('x', 2044)}", "payload exceeds 2048 bytes", ""},
  };
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {}, "encode": {
      "1": {"n": "uint16", "s": "string"}, "2": {"b": "bool"}, "3": {"l": ["uint8"]},
      "4": {"p": {"x": "uint8"}}}})"));
  for (const EncodeFailure& row : rows) {
    SCOPED_TRACE(row.table);
    // Created anew for each row, so that an error line from an earlier row cannot satisfy a later
    // one.
    LogCapture log;
    std::string bridgeError;
    const std::string encoded = Encode(mgr, row.table, &bridgeError);
    EXPECT_EQ(encoded, "FAIL");
    // The empty case needs a branch of its own, because HasSubstr("") matches whatever was logged
    // and would hide an unexpected error line.
    if (*row.logged == '\0') {
      EXPECT_EQ(ErrorText(log), "");
    } else {
      EXPECT_THAT(ErrorText(log), HasSubstr(row.logged));
    }
    if (*row.bridgeError == '\0') {
      EXPECT_EQ(bridgeError, "");
    } else {
      EXPECT_THAT(bridgeError, HasSubstr(row.bridgeError));
    }
  }
}

TEST_F(CodecTest, TheLargestPayloadThatFitsIsEncoded) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {}, "encode": {"1": {"s": "string"}}})"));
  // Two bytes of id, two of length and 2044 of text make exactly 2048. The encoder is called
  // directly because the length itself is under test.
  Push("{_id = 1, s = string.rep('x', 2044)}");
  std::span<const std::uint8_t> bytes;
  int length = 0;
  EXPECT_TRUE(mgr.LuaTableToBytes(L, -1, bytes, length));
  EXPECT_EQ(length, 2048);
  lua_pop(L, 1);
  EXPECT_EQ(Encode(mgr, "{_id = 1, s = 'ab'}"), "00 01 00 02 61 62") << "the buffer is cleared between encodes";
}

TEST_F(CodecTest, MissingStructureIsSkippedWithALogLine) {
  // Capturing starts before Init, so the error line is found whether it is written while loading
  // or while encoding.
  LogCapture log;
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "encode": {"1": {"a": "uint8", "g": "Ghost", "l": ["Ghost"], "b": "uint8"}},
                           "decode": {"2": {"a": "uint8", "g": "Ghost", "l": ["Ghost"], "b": "uint8"},
                                      "3": {"l": [{"a": "uint8", "g": "Ghost", "b": "binary"}], "z": "uint8"}}})"));
  // Traced: id 00 01, a as 01, nothing for g, count 00 02 for l with no bytes per element, then b
  // as 02.
  EXPECT_EQ(Encode(mgr, "{_id = 1, a = 1, g = {x = 1}, l = {{}, {}}, b = 2}"), "00 01 01 00 02 02");
  EXPECT_THAT(ErrorText(log), HasSubstr("can not find struct of Ghost"));
  ASSERT_TRUE(Decode(mgr, Bytes("00 02 01 00 02 02")));
  // The unknown member g gets no key at all, and the list comes back empty although its count on
  // the wire was 2.
  EXPECT_TRUE(Holds("same(msg, {_id = 2, a = 1, l = {}, b = 2})"));
  // Inside the elements of a list of structures as well: the fields around it keep their keys.
  ASSERT_TRUE(Decode(mgr, Bytes("00 03 00 02 01 00 01 FF 03 00 00 09")));
  // After the count 00 02, the first element is 01 and a one-byte binary FF, the second is 03 and
  // an empty binary; 09 is z. Skipping g must not shift b onto another name or offset.
  EXPECT_TRUE(Holds("same(msg, {_id = 3, l = {{a = 1, b = '\\255'}, {a = 3, b = ''}}, z = 9})"));
}

TEST_F(CodecTest, DroppedMessagesLogWhy) {
  ProtocolMgr mgr;
  // Self holds itself directly and not through a list, so reading it consumes no bytes and would
  // never run out of payload; only the depth limit ends it.
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Self": {"again": "Self"}}, "encode": {"1": {"me": "Self"}},
      "decode": {"2": {"l": ["uint8"]}, "3": "Self", "4": {"n": "uint32"}}})"));
  // List counts are read as signed 16-bit numbers, so 80 00 is -32768. In the next row the count
  // promises three elements and two bytes follow, hence element #3. In the last row three bytes
  // remain where a uint32 needs four.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "has no protocol Id"},
      {"00", "has no protocol Id"},
      {"00 09", "stoc can not find protocol Id:9"},
      {"00 02 80 00", "negative list count -32768 at field 'l' (uint8[])"},
      {"00 02 00 03 01 02", "payload of 6 bytes too short at field 'l' (uint8[]) element #3"},
      {"00 03", "nested deeper than 64 levels"},
      {"00 04 00 00 01", "payload of 5 bytes too short at field 'n' (uint32)"},
  };
  for (const auto& [hex, reason] : rows) {
    SCOPED_TRACE(hex);
    LogCapture log;
    EXPECT_FALSE(Decode(mgr, Bytes(hex)));
    EXPECT_THAT(ErrorText(log), HasSubstr(reason));
  }
  LogCapture log;
  // The table contains itself, so the encoder meets the same endless nesting from the Lua side and
  // has to stop at the same depth.
  EXPECT_EQ(Encode(mgr, "(function() local t = {} t.again = t return {_id = 1, me = t} end)()"), "FAIL");
  EXPECT_THAT(ErrorText(log), HasSubstr("nested deeper than 64 levels"));
}

// Every prefix of a valid payload is dropped cleanly; each prefix lives in a buffer of its own
// exact size, so that a read past it is caught by AddressSanitizer.
TEST_F(CodecTest, EveryTruncatedPayloadIsDropped) {
  ProtocolMgr mgr;
  // Both directions use the same layout under id 1, so the encoder's own output can serve as the
  // valid payload.
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Unit": {"id": "uint32", "hp": "float", "tags": ["string"]}},
      "encode": {"1": {"a": "int8", "b": "uint16", "c": "int64", "d": "float32", "e": "bool", "s": "string",
                       "bin": "binary", "u": "Unit", "units": ["Unit"], "fl": ["float"], "in": {"z": ["bool"]},
                       "loc": [{"k": "uint8", "w": "string"}]}},
      "decode": {"1": {"a": "int8", "b": "uint16", "c": "int64", "d": "float32", "e": "bool", "s": "string",
                       "bin": "binary", "u": "Unit", "units": ["Unit"], "fl": ["float"], "in": {"z": ["bool"]},
                       "loc": [{"k": "uint8", "w": "string"}]}}})"));
  // The list fl stays empty because the two directions use different element widths for "float"
  // lists. The booleans in z are given as numbers, as the encoder expects in a list, and are
  // checked as true after decoding.
  Push(R"({_id = 1, a = -1, b = 2, c = 3, d = 4.5, e = true, s = "text", bin = "\1\2",
           u = {id = 1, hp = 2.5, tags = {"x", "yz"}}, units = {{id = 2, hp = 1, tags = {}}, {id = 3, hp = 0, tags = {"q"}}},
           fl = {}, ["in"] = {z = {1, 0, 1}}, loc = {{k = 1, w = "a"}, {k = 2, w = ""}}})");
  std::span<const std::uint8_t> bytes;
  int length = 0;
  ASSERT_TRUE(mgr.LuaTableToBytes(L, -1, bytes, length));
  lua_pop(L, 1);
  const std::vector<std::uint8_t> payload(bytes.begin(), bytes.begin() + length);
  // Started after the encode, so the count below covers the decoding of the prefixes only.
  LogCapture log;
  for (int size = 0; size < length; ++size) {
    std::vector<std::uint8_t> prefix(payload.begin(), payload.begin() + size);
    EXPECT_FALSE(Decode(mgr, prefix)) << "prefix of " << size << " bytes";
  }
  // One error line per prefix, from the empty one up to length - 1 bytes: no drop is silent and
  // none is reported twice.
  EXPECT_EQ(log.Count(LogType::Error), static_cast<std::size_t>(length));
  // The uncut payload has to decode, or the rejected prefixes would prove nothing about
  // truncation.
  ASSERT_TRUE(Decode(mgr, payload));
  EXPECT_TRUE(Holds(R"(msg.u.tags[2] == "yz" and msg.units[2].id == 3 and msg["in"].z[3] == true
                      and msg.loc[2].w == "" and msg.d == 4.5 and msg.u.hp == 2.5 and msg.bin == "\1\2")"));
}

// A "string" goes out as UTF-8 text: ill-formed sequences become U+FFFD; "binary" goes out as it is.
TEST_F(CodecTest, IllFormedTextIsSentAsUtf8) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {}, "encode": {"1": {"s": "string"}, "2": {"l": ["string"]},
                                                                    "3": {"b": "binary"}}})"));
  // The escapes sit in raw C++ strings, so Lua interprets them. Each replacement is three bytes
  // long, and the length prefix counts the bytes after replacement: FF alone becomes length 3, and
  // "a\xC3" becomes 1 + 3 = 4. The encoded surrogate ED A0 80 is replaced byte by byte, giving 9
  // bytes plus "!" for 00 0A.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"({_id = 1, s = "\xFF"})", "00 01 00 03 EF BF BD"},
      {R"({_id = 1, s = "a\xC3"})", "00 01 00 04 61 EF BF BD"},
      {R"({_id = 1, s = "\xED\xA0\x80!"})", "00 01 00 0A EF BF BD EF BF BD EF BF BD 21"},
      {R"({_id = 1, s = "三"})", "00 01 00 03 E4 B8 89"},
      {R"({_id = 2, l = {"\xC0\xAF", "ok"}})", "00 02 00 02 00 06 EF BF BD EF BF BD 00 02 6F 6B"},
      {R"({_id = 3, b = "\xFF\x00"})", "00 03 00 02 FF 00"},
  };
  for (const auto& [table, hex] : rows) EXPECT_EQ(Encode(mgr, table), hex) << table;
}

// Class-style message tables: fields and `_id` that a table gets through __index are sent.
TEST_F(CodecTest, MembersFromTheMetatableAreEncoded) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(kExample));
  // An instance from Login.new holds only items itself; name and _id are found in Login through
  // __index. A raw table lookup would miss both and the message would fail.
  Run(R"(
    Login = {_id = 1001, name = "abc"}
    Login.__index = Login
    function Login.new(items) return setmetatable({items = items}, Login) end
  )");
  EXPECT_EQ(Encode(mgr, "Login.new({{id = 7, count = 2}})"), "03 E9 00 03 61 62 63 00 01 00 00 00 07 00 02");
  // Here __index is a function, which runs Lua code in the middle of an encode. It supplies name
  // as 'xy', hence length 00 02 and 78 79, followed by the empty list.
  EXPECT_EQ(Encode(mgr, "setmetatable({_id = 1001, items = {}}, {__index = function(_, k) return k == 'name' and 'xy' or nil end})"),
            "03 E9 00 02 78 79 00 00");
  LogCapture log;
  // The error is raised while no lua_pcall of the test is active. If the encoder let it escape,
  // Lua would call its panic function and abort the process, so it has to come back as an ordinary
  // failure.
  EXPECT_EQ(Encode(mgr, "setmetatable({_id = 1001, items = {}}, {__index = function() error('no such member') end})"),
            "FAIL");
  EXPECT_THAT(ErrorText(log), HasSubstr("协议id:1001参数错误 ："));
  EXPECT_THAT(ErrorText(log), HasSubstr("no such member"));
}

// The message and the stack trace are joined directly, with nothing between them.
TEST_F(CodecTest, AFieldErrorIsFollowedDirectlyByTheStackTrace) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {}, "encode": {"1": {"s": "string"}}})"));
  LogCapture log;
  EXPECT_EQ(Encode(mgr, "{_id = 1}"), "FAIL");
  const std::string text = ErrorText(log);
  const std::string line = "协议id:1参数错误 ：字段s==null， 类型string";
  // Must be an ASSERT: without a match, find returns npos and the offset computed from it below
  // would be meaningless.
  ASSERT_THAT(text, HasSubstr(line));
  const std::string after = text.substr(text.find(line) + line.size());
  EXPECT_FALSE(after.starts_with("\r\n")) << after;
  EXPECT_THAT(after, HasSubstr("ProtocolMgr::LuaTableToBytes")) << "the trace follows at once";
}

// Lists of structures without fields cost no bytes per element: one 64-byte payload of 30 lists
// of 32767 empty structures would make 983,010 tables. Past its bound a payload is dropped.
TEST_F(CodecTest, WhatAPayloadDecodesIntoIsBoundedByItsSize) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Empty": {}, "Many": {"l": ["Empty"]}}, "encode": {},
                           "decode": {"2": {"lists": ["Many"]}, "3": {"l": ["Empty"]}, "4": {"l": ["uint8"]}}})"));
  // The id is followed by 00 1E, a count of 30, and then by 30 inner counts of 7F FF, so 4 + 60 =
  // 64 bytes.
  std::vector<std::uint8_t> amplifier = Bytes("00 02 00 1E");
  for (int i = 0; i < 30; ++i) amplifier.insert(amplifier.end(), {0x7F, 0xFF});
  ASSERT_EQ(amplifier.size(), 64u);
  LogCapture log;
  EXPECT_FALSE(Decode(mgr, amplifier));
  // The limit is asked from the manager for the same 64 bytes, so the expected text follows the
  // bound if its formula changes.
  EXPECT_THAT(ErrorText(log), HasSubstr("stoc protocol Id:2 dropped: payload of 64 bytes decodes into more than " +
                                        std::to_string(ProtocolMgr::MaxDecodedValues(64)) + " values"));
  // The smallest form of the same case: four bytes that ask for 32767 tables.
  EXPECT_FALSE(Decode(mgr, Bytes("00 03 7F FF")));

  // Within the bound: a few empty structures, and a list of one-byte values as long as a frame allows.
  ASSERT_TRUE(Decode(mgr, Bytes("00 03 00 0A")));
  EXPECT_TRUE(Holds("#msg.l == 10"));
  // 32767 is the largest positive signed 16-bit count. With its four leading bytes the payload has
  // 32771, far above the 2048 of an encoded message, so that size limit does not apply to
  // decoding.
  std::vector<std::uint8_t> bytes = Bytes("00 04 7F FF");
  bytes.resize(bytes.size() + 32767, 0x05);
  ASSERT_TRUE(Decode(mgr, bytes));
  EXPECT_TRUE(Holds("#msg.l == 32767 and msg.l[32767] == 5"));
}

// The reader checks a run of fixed-width fields, and a list of fixed-width elements, once; a
// payload cut anywhere must still name the field (and element) where the bytes ran out and the
// offset where that field starts, as a field-by-field reader would.
TEST_F(CodecTest, EveryCutNamesTheFieldWhereTheBytesRanOut) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "encode": {}, "decode": {"1": {"a": "uint8", "b": "uint16", "c": "int32",
      "d": "float64", "e": "bool", "s": "string", "f": "uint32", "l": ["int16"], "g": "uint8"}}})"));
  // A half-open range of payload offsets, with the text an error must contain when the bytes end
  // inside it.
  struct Span {
    std::size_t start, end;
    const char* where;
  };
  // Offsets start at 2, behind the id. A string is one span, length prefix included, because a cut
  // in either part is reported at the field's start. A list has one span for its count and one for
  // each element, since elements are named separately.
  const std::vector<Span> spans = {
      {2, 3, "field 'a' (uint8)"},          {3, 5, "field 'b' (uint16)"},
      {5, 9, "field 'c' (int32)"},          {9, 17, "field 'd' (float64)"},
      {17, 18, "field 'e' (bool)"},         {18, 22, "field 's' (string)"},
      {22, 26, "field 'f' (uint32)"},       {26, 28, "field 'l' (int16[])"},
      {28, 30, "field 'l' (int16[]) element #1"}, {30, 32, "field 'l' (int16[]) element #2"},
      {32, 34, "field 'l' (int16[]) element #3"}, {34, 35, "field 'g' (uint8)"},
  };
  const std::vector<std::uint8_t> payload =
      Bytes("00 01 07 00 08 FF FF FF F7 3F F8 00 00 00 00 00 00 01 00 02 68 69 00 00 00 09 00 03 00 01 FF FF 00 03 0A");
  ASSERT_EQ(payload.size(), 35u);
  ASSERT_TRUE(Decode(mgr, payload));
  EXPECT_TRUE(Holds("same(msg, {_id = 1, a = 7, b = 8, c = -9, d = 1.5, e = true, s = 'hi', f = 9, l = {1, -1, 3}, g = 10})"));
  // Shorter prefixes have no complete id and fail with a different message, so the cuts start at
  // 2.
  for (std::size_t size = 2; size < payload.size(); ++size) {
    const Span* cut = nullptr;
    for (const Span& span : spans) {
      // The first span that ends beyond the cut is the first one left incomplete. With 20 bytes,
      // 'e' ended at 18 and 's' runs from 18 to 22, so the error must name 's' at offset 18
      // although its length prefix was readable.
      if (span.end > size) {
        cut = &span;
        break;
      }
    }
    ASSERT_NE(cut, nullptr);
    SCOPED_TRACE(size);
    LogCapture log;
    std::vector<std::uint8_t> prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(Decode(mgr, prefix));
    // The newline that ErrorText appends closes the number; without it, an expected offset 2 would
    // also match offset 22.
    EXPECT_THAT(ErrorText(log), HasSubstr("payload of " + std::to_string(size) + " bytes too short at " + cut->where +
                                          ", offset " + std::to_string(cut->start) + "\n"));
  }
}

// The writer checks the room value by value inside a run: a value of the wrong kind is reported
// before a later value that does not fit, and the first value that does not fit is the one named.
TEST_F(CodecTest, AFullBufferInsideARunNamesTheFirstValueThatDoesNotFit) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {}, "decode": {},
      "encode": {"1": {"pad": "binary", "a": "uint32", "b": "uint8", "c": "int64", "l": ["uint16"]}}})"));
  struct Row {
    std::size_t room;   // bytes left after the padding
    const char* fields; // Lua table members after the padding
    const char* reason;
  };
  // The fixed-width fields take 4 + 1 + 8 = 13 bytes. Room 12 leaves 7 for the eight of c, and
  // room 14 leaves 1 for the two-byte list count. Room 18 leaves 3 after the count, enough for
  // element #1 but not #2. In the rows with a wrong kind the bad value would not fit either, and
  // the kind is what gets reported.
  const std::vector<Row> rows = {
      {3, "a = 1, b = 2, c = 3, l = {}", "field 'a' (uint32): payload exceeds"},
      {4, "a = 1, b = 2, c = 3, l = {}", "field 'b' (uint8): payload exceeds"},
      {12, "a = 1, b = 2, c = 3, l = {}", "field 'c' (int64): payload exceeds"},
      {3, "a = 'x', b = 2, c = 3, l = {}", "field 'a' (uint32): integer expected, got string"},
      {4, "a = 1, b = 2.5, c = 3, l = {}", "field 'b' (uint8): integer expected, got number"},
      {14, "a = 1, b = 2, c = 3, l = {}", "field 'l' (uint16[]): payload exceeds"},
      {18, "a = 1, b = 2, c = 3, l = {1, 2, 3}", "field 'l' (uint16[]) element #2: payload exceeds"},
      {18, "a = 1, b = 2, c = 3, l = {1, true, 3}", "field 'l' (uint16[]) element #2: integer expected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.fields) + " room " + std::to_string(row.room));
    // The 4 covers the message id and the length prefix of pad, two bytes each. A room of 3
    // therefore means 2041 bytes of padding.
    const std::size_t padding = ProtocolMgr::kPanelSize - 4 - row.room;
    LogCapture log;
    EXPECT_EQ(Encode(mgr, "{_id = 1, pad = string.rep('x', " + std::to_string(padding) + "), " + row.fields + "}"),
              "FAIL");
    EXPECT_THAT(ErrorText(log), HasSubstr(row.reason));
  }
  // 21 is what the fields need: 13 for a, b and c, 2 for the list count and 6 for three elements.
  // One byte less of room would fail.
  Push("{_id = 1, pad = string.rep('x', " + std::to_string(ProtocolMgr::kPanelSize - 4 - 21) + "), a = 1, b = 2, c = 3, l = {1, 2, 3}}");
  std::span<const std::uint8_t> bytes;
  int length = 0;
  EXPECT_TRUE(mgr.LuaTableToBytes(L, -1, bytes, length)) << "exactly full";
  EXPECT_EQ(length, static_cast<int>(ProtocolMgr::kPanelSize));
  lua_pop(L, 1);
}

// Structures that contain themselves or each other, lists of them (empty ones too) and a
// structure named before its definition go out and come back as they were.
TEST_F(CodecTest, NestedAndRecursiveLayoutsRoundTrip) {
  // Node names Leaf before it is defined, and Leaf refers back to Node, so names cannot be
  // resolved in reading order alone. The cycles pass through lists, which lets an empty list end
  // the recursion in the data.
  const std::string sections = R"({"Node": {"n": "uint8", "kids": ["Node"], "leaf": "Leaf"}, "Leaf": {"tag": "string",
      "back": ["Node"]}, "Empty": {}})";
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": )" + sections + R"(, "encode": {"1": {"root": "Node", "e": ["Empty"], "z": ["uint8"]}},
      "decode": {"1": {"root": "Node", "e": ["Empty"], "z": ["uint8"]}}})"));
  // The first message has nothing but empty lists and an empty string, so it is 00 01 01 and then
  // ten zero bytes. The second nests Node through both kids and back, and its three Empty elements
  // leave only the count 00 03.
  const std::vector<std::string> messages = {
      "{_id = 1, root = {n = 1, kids = {}, leaf = {tag = '', back = {}}}, e = {}, z = {}}",
      "{_id = 1, root = {n = 1, kids = {{n = 2, kids = {{n = 3, kids = {}, leaf = {tag = 'c', back = {}}}},"
      " leaf = {tag = 'b', back = {{n = 4, kids = {}, leaf = {tag = 'd', back = {}}}}}}},"
      " leaf = {tag = 'a', back = {}}}, e = {{}, {}, {}}, z = {5}}",
  };
  LogCapture log;
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    const std::string hex = Encode(mgr, message);
    // Stops here on failure, because "FAIL" is not hex and Bytes would throw on it.
    ASSERT_NE(hex, "FAIL");
    ASSERT_TRUE(Decode(mgr, Bytes(hex)));
    EXPECT_TRUE(Holds("same(msg, " + message + ")"));
  }
  EXPECT_EQ(ErrorText(log), "");
}

// A schema loaded again replaces the compiled layouts with it. When a later section fails, the
// message tables of the earlier load stay, and the structure names inside them resolve against
// the structure table that replaced the old one, as they would when looked up per message.
TEST_F(CodecTest, ALoadAgainRecompilesEveryLayout) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Item": {"id": "uint8"}}, "encode": {"1": {"it": "Item", "l": ["Item"]}},
      "decode": {"2": {"it": "Item"}}})"));
  EXPECT_EQ(Encode(mgr, "{_id = 1, it = {id = 7}, l = {{id = 8}}}"), "00 01 07 00 01 08");
  // Both the structure and the member order change, so output that still used either part of the
  // first load would differ: id is now two bytes wide and l comes before it.
  ASSERT_TRUE(mgr.Init(R"({"struct": {"Item": {"id": "uint16"}}, "encode": {"1": {"l": ["Item"], "it": "Item"}},
      "decode": {"2": {"it": "Item", "x": "uint8"}}})"));
  EXPECT_EQ(Encode(mgr, "{_id = 1, it = {id = 7}, l = {{id = 8}}}"), "00 01 00 01 00 08 00 07");
  ASSERT_TRUE(Decode(mgr, Bytes("00 02 00 07 09")));
  EXPECT_TRUE(Holds("same(msg, {_id = 2, it = {id = 7}, x = 9})"));
  {
    LogCapture log;
    // The struct section is valid and takes effect; the number 5 is not a usable field type, so
    // the encode section makes the load fail.
    EXPECT_FALSE(mgr.Init(R"({"struct": {"Item": {"id": "uint32"}}, "encode": {"1": {"bad": 5}}, "decode": {}})"));
  }
  // The order l, it is from the second load and the four-byte id from the failed third one, so
  // both sources show in a single payload.
  EXPECT_EQ(Encode(mgr, "{_id = 1, it = {id = 7}, l = {{id = 8}}}"), "00 01 00 01 00 00 00 08 00 00 00 07");
  ASSERT_TRUE(Decode(mgr, Bytes("00 02 00 00 00 07 09")));
  EXPECT_TRUE(Holds("same(msg, {_id = 2, it = {id = 7}, x = 9})"));
}

// A layout that is not one of the manager's own is compiled for the call.
TEST_F(CodecTest, ALayoutFromElsewhereIsDecodedAsWell) {
  ProtocolMgr mgr;
  ASSERT_TRUE(mgr.Init(R"({"struct": {"P": {"x": "int8"}}, "encode": {}, "decode": {}})"));
  std::string error;
  // The layout is built outside the manager and only names P; its definition has to come from the
  // manager's own structure table when decoding.
  const auto layout = ProtocolDispose::GetProtocol(ProtocolJson::parse(R"({"p": "P", "v": "uint16"})"), nullptr, error);
  ASSERT_NE(layout, nullptr) << error;
  const std::vector<std::uint8_t> payload = Bytes("00 05 FF 01 02");
  ASSERT_TRUE(mgr.DecodeLayoutToLuaTable(L, *layout, 5, payload, 2, 100, error)) << error;
  // The call bypasses the fixture's Decode, so the table it left on the stack has to be stored
  // under msg here before Holds can see it.
  lua_setglobal(L, "msg");
  EXPECT_TRUE(Holds("same(msg, {_id = 5, p = {x = -1}, v = 258})"));
  // Without the last byte, v has one of its two bytes. The reason is returned in error, naming the
  // field just as for the manager's own layouts.
  EXPECT_FALSE(mgr.DecodeLayoutToLuaTable(L, *layout, 5, Bytes("00 05 FF 01"), 2, 100, error));
  EXPECT_THAT(error, HasSubstr("too short at field 'v' (uint16)"));
}

}  // namespace
}  // namespace kingdoms
