/*
 * Tests the server codec against the client's own ProtocolMgr, both loaded from the same schema
 * and sharing one Lua state. Most checks are round trips: a Lua chunk defines global tables, one
 * side encodes a table, the other decodes it into the global got, and a Lua expression compares
 * the two. Other tests cover messages sent in the wrong direction, schemas that must not load, and
 * small payloads that would expand into huge numbers of tables.
 */
#include "devserver/server_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "net/codec_test_support.h"
#include "net/protocol_mgr.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// The same identifier in both sections with different layouts shows which section each side
// uses.
constexpr const char* kSchema = R"({
  "struct": {"Item": {"id": "uint32", "count": "uint16"}},
  "encode": {
    "1001": {"name": "string", "items": ["Item"], "flags": ["bool"], "f": ["float32"], "raw": "binary"},
    "7": {"up": "int64"}
  },
  "decode": {
    "1002": "Item",
    "7": {"down": "uint8", "inner": {"deep": [{"v": "int16", "s": ["string"]}]}, "single": "float"}
  }
})";

// Each test gets a fresh Lua state and two codecs that are not loaded yet, so a test calls Init or
// Load itself before a round trip. A test that needs only one side loads only that one.
class ServerCodecTest : public ::testing::Test {
 protected:
  ServerCodecTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    Run(testing::kLuaSameFunction);
  }
  ~ServerCodecTest() override { lua_close(L); }

  // ASSERT_EQ returns from Run alone: a failing chunk marks the test as failed, but the caller
  // goes on.
  void Run(const std::string& chunk) { ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1); }
  bool Holds(const std::string& expression) {
    EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), LUA_OK);
    const bool holds = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return holds;
  }

  // Encodes the global `name` on one side and decodes it on the other into the global `got`.
  bool ClientToServer(const std::string& name) {
    lua_getglobal(L, name.c_str());
    std::span<const std::uint8_t> bytes;
    int length = 0;
    const bool encoded = client.LuaTableToBytes(L, -1, bytes, length);
    lua_pop(L, 1);
    if (!encoded) return false;
    const int top = lua_gettop(L);
    // The client's buffer is cut to the reported length, so the server sees just the bytes of this
    // message.
    std::string error;
    if (!server.Decode(L, bytes.first(static_cast<std::size_t>(length)), error)) return false;
    // Decode must leave exactly one new value, the table, which the next call pops into got.
    EXPECT_EQ(lua_gettop(L), top + 1);
    lua_setglobal(L, "got");
    return true;
  }
  bool ServerToClient(const std::string& name) {
    lua_getglobal(L, name.c_str());
    Bytes payload;
    std::string error;
    const bool encoded = server.Encode(L, -1, payload, error);
    lua_pop(L, 1);
    if (!encoded) return false;
    if (!client.BytesToLuaTable(L, payload)) return false;
    lua_setglobal(L, "got");
    return true;
  }

  lua_State* L;
  ProtocolMgr client;
  ServerCodec server;
};

TEST_F(ServerCodecTest, EachSideReadsWhatTheOtherWrites) {
  LogCapture log;
  ASSERT_TRUE(client.Init(kSchema));
  ASSERT_TRUE(server.Load(kSchema));
  // The values are picked for their edges: a zero count, an empty list, an empty string, negative
  // numbers and binary data with a zero byte. 1.5 survives four bytes exactly, whereas 0.1 in
  // single compares equal only if it travels as eight.
  Run(R"(
    login = {_id = 1001, name = "三国", items = {{id = 7, count = 2}, {id = 8, count = 0}},
             flags = {1, 0}, f = {1.5}, raw = "\0\255"}
    up = {_id = 7, up = -5}
    item = {_id = 1002, id = 9, count = 3}
    down = {_id = 7, down = 200, inner = {deep = {{v = -2, s = {"a", ""}}, {v = 3, s = {}}}}, single = 0.1})");
  ASSERT_TRUE(ClientToServer("login"));
  // Bool list elements are written from numbers and read as booleans, as on the client.
  EXPECT_TRUE(Holds(R"(same(got, {_id = 1001, name = "三国", items = {{id = 7, count = 2}, {id = 8, count = 0}},
                                flags = {true, false}, f = {1.5}, raw = "\0\255"}))"));
  ASSERT_TRUE(ClientToServer("up"));
  EXPECT_TRUE(Holds("same(got, up)")) << "identifier 7 of \"encode\" is what the server decodes";
  ASSERT_TRUE(ServerToClient("item"));
  EXPECT_TRUE(Holds("same(got, item)"));
  ASSERT_TRUE(ServerToClient("down"));
  EXPECT_TRUE(Holds("same(got, down)")) << "identifier 7 of \"decode\" is what the server encodes";
  EXPECT_TRUE(server.KnowsIncoming(1001));
  EXPECT_FALSE(server.KnowsIncoming(1002));
  EXPECT_TRUE(server.KnowsOutgoing(1002));
  EXPECT_FALSE(server.KnowsOutgoing(1001));
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(ServerCodecTest, WrongDirectionAndBadSchemasFail) {
  LogCapture log;
  ASSERT_TRUE(server.Load(kSchema));
  Run("login = {_id = 1001, name = 'x', items = {}, flags = {}, f = {}, raw = ''}");
  ASSERT_TRUE(client.Init(kSchema));
  // Identifier 1001 exists only in "encode", so server.Encode finds no layout and the helper
  // returns false before the client sees any bytes.
  EXPECT_FALSE(ServerToClient("login")) << "the server does not send what the client sends";
  // Among these are a document cut off after its first brace, one lacking "decode", one lacking
  // "encode", and an array, which is valid JSON but has no sections.
  for (const char* schema : {"", "{", R"({"struct": {}, "encode": {}})", R"({"struct": {}, "decode": {}})", "[1]"}) {
    SCOPED_TRACE(schema);
    ServerCodec bad;
    EXPECT_FALSE(bad.Load(schema));
    EXPECT_FALSE(bad.KnowsIncoming(1001));
  }
}


// The client writes "float" list elements as 8 bytes and reads them as 4; a named structure used
// in both directions shows that each side of the server turns its own lists round.
constexpr const char* kFloatSchema = R"({
  "struct": {"Path": {"xs": ["float"], "at": "float"}},
  "encode": {"10": {"path": "Path", "ys": ["float"], "inline": [{"zs": ["float"]}]}},
  "decode": {"20": {"path": "Path", "ys": ["float"], "inline": [{"zs": ["float"]}]}}
})";

TEST_F(ServerCodecTest, FloatListsReadWhatTheClientWritesAndWriteWhatItReads) {
  LogCapture log;
  ASSERT_TRUE(client.Init(kFloatSchema));
  ASSERT_TRUE(server.Load(kFloatSchema));
  Run(R"(
    up = {_id = 10, path = {xs = {1.5, 2.5}, at = 0.1}, ys = {-3.25}, inline = {{zs = {1.5, 2.5}}}}
    down = {_id = 20, path = {xs = {1.5, 2.5}, at = 0.1}, ys = {-3.25}, inline = {{zs = {1.5, 2.5}}}})");
  ASSERT_TRUE(ClientToServer("up"));
  EXPECT_TRUE(Holds("same(got, up)"));
  ASSERT_TRUE(ServerToClient("down"));
  // The figures come from 1.5 as an eight-byte double, 3F F8 00 00 00 00 00 00: read as two
  // four-byte floats, 3FF80000 is 1.9375 and the remaining zeros are 0.
  EXPECT_TRUE(Holds("same(got, down)")) << "a server list [1.5, 2.5] must not reach the client as 1.9375 and 0";
  EXPECT_EQ(log.Count(LogType::Error), 0u);
}

// Lists of empty structures decode into a table per element at no cost in bytes.
constexpr const char* kEmptyStructSchema = R"({
  "struct": {"E": {}, "Row": {"cells": ["E"]}},
  "encode": {"1": {"rows": ["Row"]}, "2": {"n": "uint8", "cells": ["E"]}},
  "decode": {}
})";

TEST_F(ServerCodecTest, PayloadsThatDecodeIntoFarMoreValuesThanTheirSizeAreRefused) {
  ASSERT_TRUE(server.Load(kEmptyStructSchema));
  // Builds the identifier and then the 16-bit list counts, high byte first: Payload(1, {3}) gives
  // 00 01 00 03.
  const auto Payload = [](std::uint16_t id, std::vector<std::uint16_t> counts) {
    Bytes bytes{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    for (std::uint16_t count : counts) {
      bytes.push_back(static_cast<std::uint8_t>(count >> 8));
      bytes.push_back(static_cast<std::uint8_t>(count));
    }
    return bytes;
  };
  // 64 bytes: 31 rows of 32767 empty cells each, about 10^6 tables.
  Bytes amplified = Payload(1, std::vector<std::uint16_t>(31, 0x7FFF));
  // Inserts the row count 31 (0x1F) behind the two identifier bytes. The total is 2 + 2 + 31 * 2 =
  // 66 bytes, which announce 31 * 32767 = 1015777 cells.
  amplified.insert(amplified.begin() + 2, {0x00, 0x1F});
  ASSERT_EQ(amplified.size(), 66u);
  struct Case {
    const char* name;
    Bytes payload;
    bool decodes;
  };
  // The second case is identifier 2, n = 7 and a count of 32767 in five bytes. The third has 8
  // bytes, so 8 values per byte would allow only 64; its 200 cells pass because small payloads get
  // a minimum budget.
  const std::vector<Case> cases = {
      {"64-byte frame of a million tables", amplified, false},
      {"one list of 32767 empty structures", Bytes{0x00, 0x02, 0x07, 0x7F, 0xFF}, false},
      {"a few empty structures within the floor", Payload(1, {2, 100, 100}), true},
      {"rows without cells", Payload(1, {3, 0, 0, 0}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LUA_GCCOUNT reports the state's memory in KiB, so the difference taken after a refusal shows
    // whether tables were built first.
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    std::string error;
    const int top = lua_gettop(L);
    EXPECT_EQ(server.Decode(L, c.payload, error), c.decodes) << error;
    if (c.decodes) {
      lua_pop(L, 1);
      continue;
    }
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_THAT(error, HasSubstr("values (8 per payload byte)"));
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0) - before, 64) << "KiB made before the payload was refused";
  }
}

TEST_F(ServerCodecTest, ASchemaNestedTwentyThousandLevelsFailsToLoadWithoutCrashing) {
  LogCapture log;
  std::string deep = R"({"struct": {}, "decode": {}, "encode": {"1": )";
  for (int i = 0; i < 20000; ++i) deep += R"({"a": )";
  // The 20000 braces close the nested objects and the last two close "encode" and the root, so the
  // text is well formed and depth is the only reason to refuse it.
  deep += "\"uint8\"" + std::string(20000, '}') + "}}";
  EXPECT_FALSE(server.Load(deep));
  ASSERT_FALSE(log.Lines().empty());
  // The expected text stops before the byte position, which leaves the exact place of the refusal
  // open.
  EXPECT_THAT(log.Lines().front().text, HasSubstr("Load json error:JSON nested deeper than 256 levels (at byte "));
  EXPECT_FALSE(client.Init(deep)) << "the client's schema load takes the same reader";
}

}  // namespace
}  // namespace kingdoms
