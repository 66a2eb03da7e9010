// Server pushes from the development game server to the Lua receive callback over loopback, with
// the frame loop unthrottled. Ours is the whole client path (network thread, receive buffer,
// frame cut, 50-slot queue, decode by the schema, UtilityCSCallLua.OnNetReceiveNetData, at most
// 5 messages per frame); the baseline is a second client of the same server that reads the same
// pushes from a plain blocking socket, cuts the frames itself and decodes them by hand on the raw
// Lua C API before calling the same Lua callback, with no per-frame cap.
//
// Each client lives for the whole program, and before every slice both Lua states have a full
// garbage collection, so each slice starts from a collected heap. Every Lua state here runs the
// collector in the runtime's generational mode; for the baseline it is also the faster mode. The
// baseline's field names are made Lua strings once and copied from stack slots, the strongest
// form of a decoder on the raw API; it reads straight into its frame buffer.
//
// Two cases, each iteration asking the server for one burst:
//   PushToCallback500  from the request to the last callback of 500 messages (real time; the
//                      server's own sending and TCP's acknowledgement delays included, the same
//                      for both clients);
//   Dispatch1000       from the moment all 1000 messages of the burst have been read (into our
//                      receive buffer by the network thread, into the baseline's buffer by
//                      itself) to the last callback: the client's own work.
//   Decode1000         the decode alone: one payload of the burst decoded 1000 times into a
//                      table inside one protected call, by our codec as the dispatch calls it
//                      and by the hand-written decoder, each in a Lua state of its own.
// The "messages/s" counter is the rate over the timed part.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratio.h"
#include "devserver/game_server.h"
#include "net/net_bindings.h"
#include "net/layout_keys.h"
#include "net/net_const.h"
#include "net/net_manager.h"
#include "net/protocol_mgr.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"
#include "scripting/lua_manager.h"

namespace kingdoms {
namespace {

constexpr int kEndToEndBurst = 500;
constexpr int kDispatchBurst = 1000;
constexpr const char* kText = "army moved to the pass";
// Length prefix, identifier, seq, hp, the text with its length prefix.
constexpr std::size_t kFrameBytes = 2 + 2 + 4 + 4 + 2 + std::char_traits<char>::length(kText);
using Clock = std::chrono::steady_clock;

constexpr const char* kSchema = R"({
  "struct": {},
  "encode": {"1005": {"n": "uint32"}},
  "decode": {"2002": {"seq": "uint32", "hp": "int32", "text": "string"}}
})";

constexpr const char* kServerScript = R"(
function OnMessage(c, msg)
  for i = 1, msg.n do Server:Send(c, {_id = 2002, seq = i, hp = -i, text = TEXT}) end
end
)";

// The same callback for both clients.
constexpr const char* kCallback = R"(
  received, connected = 0, false
  UtilityCSCallLua = {
    OnNetReceiveNetData = function(msg) received = received + 1 end,
    OnNetConnectStateChanged = function(state) connected = state == 3 end,
  }
)";

int64_t Received(lua_State* L) {
  lua_getglobal(L, "received");
  const int64_t n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return n;
}

// One server for the whole program.
GameServer& Server() {
  static GameServer* const server = [] {
    GameServerOptions options;
    options.schemaJson = kSchema;
    options.scriptText = std::string("TEXT = '") + kText + "'\n" + kServerScript;
    auto* started = new GameServer(options);
    if (!started->Start()) std::abort();
    return started;
  }();
  return *server;
}

// --- Ours: the client runtime. ---

class ClientRuntime {
 public:
  ClientRuntime() {
    if (!ProtocolMgr::instance().Init(kSchema)) std::abort();
    env_ = LuaManager::Instance()->GetLuaEnv();
    Run(kCallback);
    Run("assert(Native.NetEx.NetInit('127.0.0.1', " + std::to_string(Server().port()) + ", 30, 0))");
    while (!env_->GetGlobal<bool>("connected").value_or(false)) player_.Step(0);
  }
  ~ClientRuntime() { player_.world().DestroyEverything(); }

  lua_State* L() const { return env_->L(); }
  int64_t received() const { return Received(env_->L()); }
  void RequestBurst(int n) { Run("Native.NetEx.SendData({_id = 1005, n = " + std::to_string(n) + "})"); }
  void WaitArrived(std::size_t bytes) {
    while (NetManager::Instance()->socket().reader()->unreadBytes() < bytes) std::this_thread::yield();
  }
  // Out of line in both clients, so that a profiler can count the timed part alone.
  [[gnu::noinline]] void DispatchUntil(int64_t expected) {
    while (Received(env_->L()) < expected) player_.Step(0);
  }

 private:
  void Run(const std::string& code) {
    if (!env_->DoString(code)) std::abort();
  }

  Player player_{{.firstScene = "Bench", .fixedDeltaTime = 1e9}};
  LuaEnv* env_ = nullptr;
};

// --- Baseline: a blocking socket and a hand-written decoder of the one message. ---

std::uint32_t U32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The hand-written decode of one payload into a new table on top of L's stack, with the four
// field names ("_id", "seq", "hp", "text") in stack slots firstKey to firstKey + 3.
void PushHandDecoded(lua_State* L, const std::uint8_t* payload, std::size_t length, int firstKey) {
  if (length < 12) std::abort();
  const std::size_t textLength = (std::size_t{payload[10]} << 8) | payload[11];
  if (length < 12 + textLength) std::abort();
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, firstKey);
  lua_pushinteger(L, (payload[0] << 8) | payload[1]);
  lua_rawset(L, -3);
  lua_pushvalue(L, firstKey + 1);
  lua_pushinteger(L, U32(payload + 2));
  lua_rawset(L, -3);
  lua_pushvalue(L, firstKey + 2);
  lua_pushinteger(L, static_cast<std::int32_t>(U32(payload + 6)));
  lua_rawset(L, -3);
  lua_pushvalue(L, firstKey + 3);
  lua_pushlstring(L, reinterpret_cast<const char*>(payload + 12), textLength);
  lua_rawset(L, -3);
}

void PushFieldNames(lua_State* L) {
  for (const char* key : {"_id", "seq", "hp", "text"}) lua_pushstring(L, key);
}

class RawClient {
 public:
  explicit RawClient(int port) : L_(luaL_newstate()), buffer_(kBufferBytes) {
    luaL_openlibs(L_);
    lua_gc(L_, LUA_GCGEN, 0, 0);
    if (luaL_dostring(L_, kCallback) != LUA_OK) std::abort();
    // The field names, made Lua strings once, in stack slots 1 to 4 for the client's life.
    PushFieldNames(L_);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    Send(std::string(NetConst::handshakeText));
  }
  ~RawClient() {
    ::close(fd_);
    lua_close(L_);
  }

  lua_State* L() const { return L_; }
  int64_t received() const { return Received(L_); }

  void RequestBurst(std::uint32_t n) {
    const std::uint8_t frame[] = {0x00, 0x06, 0x03, 0xED, static_cast<std::uint8_t>(n >> 24),
                                  static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n)};
    Send(std::string(reinterpret_cast<const char*>(frame), sizeof frame));
  }

  // Dispatches what its buffer holds and reads more, until the callback has seen `expected`
  // messages in all.
  [[gnu::noinline]] void DispatchUntil(int64_t expected) {
    while (true) {
      DispatchHeld();
      if (Received(L_) >= expected) return;
      ReceiveSome();
    }
  }

  // Reads until its buffer holds `bytes`: like our network thread, which has read a burst into
  // the receive buffer before the timed part starts.
  void WaitArrived(std::size_t bytes) {
    while (held_ < bytes) ReceiveSome();
  }

 private:
  void ReceiveSome() {
    const ssize_t got = ::recv(fd_, buffer_.data() + held_, buffer_.size() - held_, 0);
    if (got <= 0) std::abort();
    held_ += static_cast<std::size_t>(got);
  }

  // Cuts every complete frame the buffer holds and dispatches it.
  void DispatchHeld() {
    std::size_t at = 0;
    while (held_ - at >= 2) {
      const std::size_t length = (std::size_t{buffer_[at]} << 8) | buffer_[at + 1];
      if (held_ - at - 2 < length) break;
      Dispatch(buffer_.data() + at + 2, length);
      at += 2 + length;
    }
    std::memmove(buffer_.data(), buffer_.data() + at, held_ - at);
    held_ -= at;
  }

  void Dispatch(const std::uint8_t* payload, std::size_t length) {
    lua_pushcfunction(L_, Traceback);
    lua_getglobal(L_, "UtilityCSCallLua");
    lua_getfield(L_, -1, "OnNetReceiveNetData");
    lua_remove(L_, -2);
    PushHandDecoded(L_, payload, length, kFirstKey);
    if (lua_pcall(L_, 1, 0, -3) != LUA_OK) std::abort();
    lua_pop(L_, 1);
  }

  static int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
  }

  void Send(const std::string& bytes) {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) std::abort();
  }

  static constexpr int kFirstKey = 1;
  // Room for a whole burst and the longest frame.
  static constexpr std::size_t kBufferBytes = 128 * 1024;

  lua_State* L_;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;
};

// The two clients, each made at its first slice and kept until the program ends.
std::unique_ptr<ClientRuntime> oursClient;
std::unique_ptr<RawClient> baselineClient;

ClientRuntime& Ours() {
  if (!oursClient) oursClient = std::make_unique<ClientRuntime>();
  return *oursClient;
}
RawClient& Baseline() {
  if (!baselineClient) baselineClient = std::make_unique<RawClient>(Server().port());
  return *baselineClient;
}

// --- The decode alone: the same payload decoded 1000 times into a table inside one protected
// call, by our codec (as the dispatch of a frame calls it) and by the hand-written decoder. ---

struct DecodeLoop {
  const ProtocolMgr* codec;  // null: the hand-written decoder
  std::span<const std::uint8_t> payload;
};

int RunDecodeLoop(lua_State* L) {
  const auto* loop = static_cast<const DecodeLoop*>(lua_touserdata(L, 1));
  if (loop->codec != nullptr) {
    PushLayoutKeyCache(L);
  } else {
    PushFieldNames(L);
  }
  const int keys = 2;
  for (int i = 0; i < kDispatchBurst; ++i) {
    if (loop->codec != nullptr) {
      if (!loop->codec->BytesToLuaTableInProtectedCall(L, keys, loop->payload)) std::abort();
    } else {
      PushHandDecoded(L, loop->payload.data(), loop->payload.size(), keys);
    }
    lua_pop(L, 1);
  }
  return 0;
}

class DecodeOnly {
 public:
  explicit DecodeOnly(bool ours) : L_(luaL_newstate()) {
    lua_gc(L_, LUA_GCGEN, 0, 0);
    if (ours && !codec_.Init(kSchema)) std::abort();
    const std::size_t text = std::char_traits<char>::length(kText);
    payload_ = {0x07, 0xD2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xF9, static_cast<std::uint8_t>(text >> 8),
                static_cast<std::uint8_t>(text)};
    payload_.insert(payload_.end(), kText, kText + text);
    loop_ = {ours ? &codec_ : nullptr, payload_};
  }
  ~DecodeOnly() { lua_close(L_); }

  lua_State* L() const { return L_; }
  void Run() {
    lua_pushcfunction(L_, &RunDecodeLoop);
    lua_pushlightuserdata(L_, &loop_);
    if (lua_pcall(L_, 1, 0, 0) != LUA_OK) std::abort();
  }

 private:
  lua_State* L_;
  ProtocolMgr codec_;
  std::vector<std::uint8_t> payload_;
  DecodeLoop loop_{};
};

std::unique_ptr<DecodeOnly> oursDecode;
std::unique_ptr<DecodeOnly> baselineDecode;

void CollectGarbage() {
  for (lua_State* L : {oursClient ? oursClient->L() : nullptr, baselineClient ? baselineClient->L() : nullptr,
                       oursDecode ? oursDecode->L() : nullptr, baselineDecode ? baselineDecode->L() : nullptr}) {
    if (L != nullptr) lua_gc(L, LUA_GCCOLLECT);
  }
}

// The same two cases for both clients: a request and its burst until the last callback; and the
// dispatch alone of a burst that has arrived in full.
template <class Client>
void PushToCallback(benchmark::State& state, Client& client) {
  const int64_t first = client.received();
  int64_t expected = first;
  for (auto _ : state) {
    client.RequestBurst(kEndToEndBurst);
    expected += kEndToEndBurst;
    client.DispatchUntil(expected);
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(expected - first), benchmark::Counter::kIsRate);
}

template <class Client>
void Dispatch(benchmark::State& state, Client& client) {
  const int64_t first = client.received();
  int64_t expected = first;
  for (auto _ : state) {
    client.RequestBurst(kDispatchBurst);
    expected += kDispatchBurst;
    client.WaitArrived(kDispatchBurst * kFrameBytes);
    const auto start = Clock::now();
    client.DispatchUntil(expected);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(expected - first), benchmark::Counter::kIsRate);
}

void BM_PushToCallback_ours(benchmark::State& state) { PushToCallback(state, Ours()); }
void BM_PushToCallback_baseline(benchmark::State& state) { PushToCallback(state, Baseline()); }
void BM_Dispatch_ours(benchmark::State& state) { Dispatch(state, Ours()); }
void BM_Dispatch_baseline(benchmark::State& state) { Dispatch(state, Baseline()); }

void DecodeAlone(benchmark::State& state, std::unique_ptr<DecodeOnly>& side, bool ours) {
  if (!side) side = std::make_unique<DecodeOnly>(ours);
  for (auto _ : state) side->Run();
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDispatchBurst, benchmark::Counter::kIsRate);
}
void BM_Decode_ours(benchmark::State& state) { DecodeAlone(state, oursDecode, true); }
void BM_Decode_baseline(benchmark::State& state) { DecodeAlone(state, baselineDecode, false); }

BENCHMARK(BM_PushToCallback_ours)->Name("PushToCallback500/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PushToCallback_baseline)->Name("PushToCallback500/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dispatch_ours)->Name("Dispatch1000/ours")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Dispatch_baseline)->Name("Dispatch1000/baseline")->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Decode_ours)->Name("Decode1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode_baseline)->Name("Decode1000/baseline")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  kingdoms::LuaManager::SetScriptSurfaces({&kingdoms::RegisterNetBindings});
  kingdoms::bench::SetBeforeSlice(&kingdoms::CollectGarbage);
  const int exitCode = kingdoms::bench::RunWithRatios(argc, argv);
  // Before the statics go: the server's thread logs the clients' disconnects.
  kingdoms::oursClient.reset();
  kingdoms::baselineClient.reset();
  kingdoms::oursDecode.reset();
  kingdoms::baselineDecode.reset();
  kingdoms::Server().Stop();
  return exitCode;
}
