#include "devserver/server_codec.h"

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

class ServerCodecTest : public ::testing::Test {
 protected:
  ServerCodecTest() : L(luaL_newstate()) {
    luaL_openlibs(L);
    Run(testing::kLuaSameFunction);
  }
  ~ServerCodecTest() override { lua_close(L); }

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
    std::string error;
    if (!server.Decode(L, bytes.first(static_cast<std::size_t>(length)), error)) return false;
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
  EXPECT_FALSE(ServerToClient("login")) << "the server does not send what the client sends";
  for (const char* schema : {"", "{", R"({"struct": {}, "encode": {}})", R"({"struct": {}, "decode": {}})", "[1]"}) {
    SCOPED_TRACE(schema);
    ServerCodec bad;
    EXPECT_FALSE(bad.Load(schema));
    EXPECT_FALSE(bad.KnowsIncoming(1001));
  }
}

}  // namespace
}  // namespace kingdoms
