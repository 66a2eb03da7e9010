/*
 * Owns a Lua state from creation to disposal and runs script text in it. The constructor links the
 * state to its core, opens the libraries under protection and only then publishes the state; until
 * that point, and again after disposal, the entry points that check for a null state return an
 * empty or failed result. Running code and reading globals leave the stack as they found it. Tick
 * must be called regularly to free references released on other threads.
 */
#include "platform/lua/lua_env.h"

#include "platform/device/platform_log.h"
#include "platform/lua/lua_object.h"
#include "platform/lua/lua_stack_check.h"
#include "platform/lua/native_containers.h"

namespace kingdoms {
namespace {

// Weak-valued table (identity caches).
void PushWeakTable(lua_State* L) {
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
}

// Runs in protected mode: an allocation failure while opening is an error, not a panic.
int OpenEnvironment(lua_State* L) {
  lua_detail::EnvCore& core = lua_detail::CoreOf(L);
  luaL_openlibs(L);
  PushWeakTable(L);
  core.engineObjectCache = luaL_ref(L, LUA_REGISTRYINDEX);
  PushWeakTable(L);
  core.plainObjectCache = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushcfunction(L, &lua_detail::IsNullFunction);
  lua_setfield(L, -2, "IsNull");
  // lua_setglobal and luaL_ref each pop one value, so the table is needed twice. The registry
  // reference keeps it reachable even if a script reassigns the global.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "Native");
  core.nativeTable = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

}  // namespace

LuaEnv::LuaEnv()
    : core_(std::make_shared<lua_detail::EnvCore>()), bindings_(std::make_unique<lua_detail::BindingRegistry>()) {
  core_->mainThread = std::this_thread::get_id();
  core_->bindings = bindings_.get();
  lua_State* state = luaL_newstate();
  if (state == nullptr) {
    PlatformLog::Write(LogType::Error, "LuaEnv: could not create a Lua state");
    return;
  }
  *static_cast<lua_detail::EnvCore**>(lua_getextraspace(state)) = core_.get();
  // The core pointer has to be in the extra space before this call, because OpenEnvironment reads
  // it through CoreOf.
  lua_pushcfunction(state, &OpenEnvironment);
  if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
    PlatformLog::Write(LogType::Error, std::string("LuaEnv: could not open the libraries: ") + lua_tostring(state, -1));
    lua_close(state);
    return;
  }
  core_->state = state;
  // Most of what a frame allocates (received messages, event arguments, temporaries) dies young:
  // the generational collector visits those and not the long-lived binding tables every cycle.
  lua_gc(state, LUA_GCGEN, 0, 0);
  RegisterNativeContainers(*this);
}

LuaEnv::~LuaEnv() { Dispose(); }

LuaEnv::RunResult LuaEnv::DoString(std::string_view code, std::string_view chunkName) {
  RunResult result;
  lua_State* state = L();
  if (state == nullptr) {
    result.error = "the Lua environment is disposed";
    return result;
  }
  LuaStackCheck check(state);
  const int base = lua_gettop(state);
  lua_pushcfunction(state, &lua_detail::TracebackHandler);
  const std::string name(chunkName);
  // Mode "t" accepts source text only and refuses precompiled chunks. A load failure leaves its
  // message on top of the stack just as a failed call does, so one branch below reads both.
  int status = luaL_loadbufferx(state, code.data(), code.size(), name.c_str(), "t");
  // The handler sits at base + 1, beneath the chunk: on an empty stack base is 0 and the handler
  // is at index 1.
  if (status == LUA_OK) status = lua_pcall(state, 0, 0, base + 1);
  if (status == LUA_OK) {
    result.ok = true;
  } else {
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    result.error = text != nullptr ? std::string(text, length) : std::string("(error object is not a string)");
  }
  lua_settop(state, base);
  return result;
}

void LuaEnv::PushGlobals() const { lua_rawgeti(L(), LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS); }

LuaRef LuaEnv::Global(std::string_view name) const {
  lua_State* state = L();
  if (state == nullptr) return {};
  PushGlobals();
  lua_pushlstring(state, name.data(), name.size());
  // The raw read bypasses any metatable on the globals table, so a missing name yields nil instead
  // of running script code.
  lua_rawget(state, -2);
  LuaRef ref = LuaRef::FromStack(state, -1);
  lua_pop(state, 2);
  return ref;
}

LuaRef LuaEnv::NewTable() {
  lua_State* state = L();
  if (state == nullptr) return {};
  lua_newtable(state);
  LuaRef ref = LuaRef::FromStack(state, -1);
  lua_pop(state, 1);
  return ref;
}

void LuaEnv::Tick() { core_->Drain(); }

void LuaEnv::Dispose() {
  lua_State* state = core_->state;
  if (state == nullptr) return;
  core_->Drain();
  // Finalizers (Lua-owned objects) run inside lua_close and may release references; they see
  // a live state until it is gone.
  lua_close(state);
  // Clearing the pointer only after lua_close lets finalizers release references normally. The
  // last Drain then finds no state and just empties the queue.
  core_->state = nullptr;
  core_->Drain();
}

}  // namespace kingdoms
