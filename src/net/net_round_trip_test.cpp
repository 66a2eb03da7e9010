// A whole session against the development game server on 127.0.0.1: a client script logs in,
// talks, receives the server's pushes and quits, all through Native.NetEx and the callbacks of
// UtilityCSCallLua, with the deterministic player driving the client's frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "devserver/game_server.h"
#include "net/net_bindings.h"
#include "net/protocol_mgr.h"
#include "platform/core/core_test_support.h"
#include "scripting/lua_manager.h"

namespace kingdoms {
namespace {

// Client and server both load this one schema: "encode" is what the client sends and the server
// reads, "decode" the reverse. The login reply carries an array of structs, so nested layouts are
// covered too.
constexpr const char* kSchema = R"({
  "struct": {"Hero": {"id": "uint32", "name": "string"}},
  "encode": {"1001": {"account": "string", "version": "uint16"}, "1005": {"text": "string"}},
  "decode": {"2001": {"ok": "bool", "heroes": ["Hero"]}, "2002": {"text": "string"}}
})";

// The welcome is sent on connect, before any request is answered. Login succeeds only for account
// "liubei" with version 3. A "push" request sets three timers, at 0.01, 0.02 and 0.03 seconds, so
// its replies arrive unasked and in order.
constexpr const char* kServerScript = R"(
function OnConnect(c) Server:Send(c, {_id = 2002, text = "welcome " .. c}) end
function OnMessage(c, msg)
  if msg._id == 1001 then
    Server:Send(c, {_id = 2001, ok = msg.account == "liubei" and msg.version == 3,
                    heroes = {{id = 7, name = "关羽"}, {id = 8, name = "张飞"}}})
  elseif msg.text == "push" then
    for i = 1, 3 do Server:After(0.01 * i, function() Server:Send(c, {_id = 2002, text = "push " .. i}) end) end
  elseif msg.text == "quit" then
    Server:Send(c, {_id = 2002, text = "bye"})
  else
    Server:Send(c, {_id = 2002, text = "echo " .. msg.text})
  end
end
function OnDisconnect(c) Server:Log("gone " .. c) end
)";

// Each reply triggers the next request, which fixes the order of the journal: state 3 sends the
// login, the login reply sends "hello", its echo sends "push", "push 3" sends "quit", and "bye"
// closes the connection.
constexpr const char* kClientScript = R"(
  journal = {}
  local function note(text) journal[#journal + 1] = text end
  UtilityCSCallLua = {
    OnNetConnectStateChanged = function(state)
      note("state " .. state)
      if state == 3 then Native.NetEx.SendData({_id = 1001, account = "liubei", version = 3}) end
    end,
    OnNetReceiveNetData = function(msg)
      if msg._id == 2001 then
        note("login " .. tostring(msg.ok) .. " " .. msg.heroes[1].name .. "," .. msg.heroes[2].name)
        Native.NetEx.SendData({_id = 1005, text = "hello"})
        return
      end
      note(msg.text)
      if msg.text == "echo hello" then
        Native.NetEx.SendData({_id = 1005, text = "push"})
      elseif msg.text == "push 3" then
        Native.NetEx.SendData({_id = 1005, text = "quit"})
      elseif msg.text == "bye" then
        Native.NetEx.CloseConnect()
      end
    end,
  }
)";

class NetRoundTripTest : public testing::PlayerTest {
 protected:
  NetRoundTripTest() {
    LuaManager::SetScriptSurfaces({&RegisterNetBindings});
    // Loads the codec that NetManager owns, which both SendData and the dispatch use, so it must
    // happen before the client script connects.
    EXPECT_TRUE(ProtocolMgr::instance().Init(kSchema));
    env = LuaManager::Instance()->GetLuaEnv();
  }

  void Run(const std::string& code) {
    const LuaEnv::RunResult result = env->DoString(code);
    // A failed ASSERT leaves only Run; the calling test goes on, marked as failed.
    ASSERT_TRUE(result.ok) << code << "\n" << result.error;
  }
  std::string Journal() {
    // Needs kClientScript to have run, since table.concat raises on a nil journal.
    Run("__result = table.concat(journal, '|')");
    return env->GetGlobal<std::string>("__result").value_or("<absent>");
  }
  bool ServerLogged(const std::string& line) {
    // The lock lets onLog append from another thread while the test polls the lines here.
    std::lock_guard lock(serverLogLock);
    for (const std::string& seen : serverLog) {
      if (seen.find(line) != std::string::npos) return true;
    }
    return false;
  }

  LuaEnv* env = nullptr;
  std::mutex serverLogLock;
  std::vector<std::string> serverLog;
};

TEST_F(NetRoundTripTest, ASessionLogsInTalksReceivesPushesAndQuits) {
  GameServerOptions options;
  options.schemaJson = kSchema;
  options.scriptText = kServerScript;
  options.onLog = [this](const std::string& line) {
    std::lock_guard lock(serverLogLock);
    serverLog.push_back(line);
  };
  // A local of the test body, so it is destroyed before the fixture's serverLog and serverLogLock,
  // which its onLog callback uses.
  GameServer server(options);
  ASSERT_TRUE(server.Start());

  Run(kClientScript);
  Run("assert(Native.NetEx.NetInit('127.0.0.1', " + std::to_string(server.port()) + ", 30, 0))");
  // The client's state 6 and the server's "gone 1" come from the two ends independently, so the
  // test waits for both.
  ASSERT_TRUE(StepUntil([&] { return Journal().ends_with("state 6") && ServerLogged("gone 1"); }))
      << Journal();
  // State 6 follows "bye" at once because CloseConnect reports its state inside the callback,
  // after the text was noted.
  EXPECT_EQ(Journal(),
            "state 7|state 2|state 3|welcome 1|login true 关羽,张飞|echo hello|push 1|push 2|push 3|bye|state 6");
  EXPECT_THAT(errors, ::testing::IsEmpty());
}

}  // namespace
}  // namespace kingdoms
