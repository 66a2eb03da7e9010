/*
 * Exposes the event bus to Lua as the tables MessageName, Callback, Messenger and LuaMessenger.
 * Functions with fixed parameters are bound through LuaClass and report failure by throwing.
 * Callback.Invoke and LuaMessenger.Broadcast take a varying number of values, so they are raw C
 * functions that read the Lua stack and leave their error in the environment's core.
 * RegisterMessengerBindings sets everything up; each class must be registered before raw entries
 * are added to its tables.
 */
#include "scripting/messenger_bindings.h"

#include <stdexcept>
#include <string>

#include "platform/lua/lua_class.h"
#include "scripting/lua_messenger.h"
#include "scripting/message_name.h"
#include "scripting/messenger_lua_values.h"

namespace kingdoms {
namespace {

// Turns a refused bus operation into an exception that carries "ListenerException: ..." or
// "BroadcastException: ..." as its text.
void ThrowUnlessOk(const MessengerStatus& status) {
  if (!status) throw std::runtime_error(status.Describe());
}

// A Callback value, or a Lua function taken as a plain Callback.
AnyCallback HandlerFromLua(const LuaRef& handler) {
  // A bare function counts as a listener without parameters, so adding it to an identifier whose
  // listeners take arguments is refused as a signature conflict.
  if (handler.IsFunction()) return MakeLuaFunctionCallback(CallbackSignature::Of<>(), handler);
  lua_State* L = handler.state();
  AnyCallback* callback = nullptr;
  if (L != nullptr) {
    handler.Push(L);
    // The conversion's own reason is dropped; the exception below names both accepted kinds
    // instead.
    std::string ignored;
    LuaValue<AnyCallback*>::Get(L, -1, callback, ignored);
    lua_pop(L, 1);
  }
  if (callback == nullptr) throw std::invalid_argument("a Callback or a function expected");
  // The handler reference still holds the Lua value after the pop, so the object is alive while it
  // is copied.
  return *callback;
}

void AddListener(int eventType, const LuaRef& handler) {
  ThrowUnlessOk(Messenger::AddListener(eventType, HandlerFromLua(handler)));
}
void RemoveListener(int eventType, const LuaRef& handler) {
  Messenger::RemoveListener(eventType, HandlerFromLua(handler));
}
void Broadcast(int eventType) { ThrowUnlessOk(Messenger::Broadcast(eventType)); }
void OnListenerAdding(int eventType, const LuaRef& handler) {
  ThrowUnlessOk(Messenger::OnListenerAdding(eventType, HandlerFromLua(handler)));
}
// Returns a copy, so the script property does not expose the bus's own vector.
std::vector<int> PermanentMessages() { return Messenger::PermanentMessages(); }

LuaOwned<AnyCallback> CreateDelegate(int eventType, const LuaRef& function) {
  if (!function.IsFunction()) throw std::invalid_argument("a function expected");
  std::optional<AnyCallback> callback = LuaMessenger::CreateDelegate(eventType, function);
  // When LuaMessenger makes no delegate for this identifier, the result wraps a null pointer
  // instead of throwing.
  return {callback ? new AnyCallback(std::move(*callback)) : nullptr};
}
// Unlike Messenger.AddListener, this takes a Callback only; a script gets one from CreateDelegate
// first.
void LuaAddListener(int eventType, const AnyCallback& handler) {
  ThrowUnlessOk(LuaMessenger::AddListener(eventType, handler));
}
void LuaRemoveListener(int eventType, const AnyCallback& handler) { LuaMessenger::RemoveListener(eventType, handler); }

// An empty callback gives an empty name and is not asked for its signature.
std::string TypeName(const AnyCallback& callback) {
  return callback.IsEmpty() ? std::string() : callback.signature().Name();
}

// The variadic functions work on the stack. Each runs in a frame that catches everything and
// stores its error; the lua_CFunction around it raises the error once that frame is gone.
bool SetError(lua_State* L, std::string message) {
  // The text is kept in the environment's core, so it outlives the frame that failed. Returning
  // false lets callers write "return SetError(...)".
  lua_detail::CoreOf(L).pendingError = std::move(message);
  return false;
}

bool TryBroadcast(lua_State* L) {
  try {
    // Index 1 holds the identifier, so the values are the rest: a call with (id, 5, "x") gives 2.
    const int count = lua_gettop(L) - 1;
    lua_Integer eventType = 0;
    // Lua integers can be wider than int, so the range is checked before the cast below;
    // 2147483648 is refused instead of wrapping to a negative identifier.
    if (!lua_detail::ToExactInteger(L, 1, eventType) || eventType < INT32_MIN || eventType > INT32_MAX) {
      return SetError(L, "LuaMessenger.Broadcast: bad argument #1 (an event identifier expected)");
    }
    // At least one value is needed here; a broadcast without values goes through
    // Messenger.Broadcast.
    if (count < 1 || count > 3) {
      return SetError(L, "LuaMessenger.Broadcast: expected 1 to 3 values after the event identifier, got " +
                             std::to_string(count));
    }
    // The 2 is the stack index of the first value after the identifier.
    const MessengerStatus status = LuaMessenger::Broadcast(L, static_cast<int>(eventType), 2, count);
    return status ? true : SetError(L, "LuaMessenger.Broadcast: " + status.Describe());
  } catch (const std::exception& e) {
    return SetError(L, std::string("LuaMessenger.Broadcast: native exception: ") + e.what());
  }
}

// A Lua error may leave by longjmp, which skips C++ destructors. This function therefore holds no
// C++ objects, and those of TryBroadcast are already destroyed when the error is raised.
int LuaBroadcast(lua_State* L) { return TryBroadcast(L) ? 0 : lua_detail::RaisePending(L); }

bool TryInvoke(lua_State* L) {
  try {
    AnyCallback* callback = nullptr;
    std::string error;
    if (!LuaValue<AnyCallback*>::Get(L, 1, callback, error) || callback == nullptr || callback->IsEmpty()) {
      // The error text is still empty when the conversion succeeded but gave a null or empty
      // callback.
      if (error.empty()) error = "a Callback expected";
      return SetError(L, "Callback.Invoke: bad self (" + error + ")");
    }
    const std::vector<ParamType>& params = callback->signature().params();
    const int count = lua_gettop(L) - 1;
    std::vector<MessageArg> args;
    // Stops at the shorter of the two counts, so params is never read past its end. With two
    // parameters and three values, two are converted and the count check below then refuses the
    // call.
    for (int i = 0; i < count && static_cast<size_t>(i) < params.size(); ++i) {
      std::optional<MessageArg> arg = CastType(L, 2 + i, params[static_cast<size_t>(i)]);
      // Leaves args shorter than params. The count check below looks at the stack and can still
      // pass, so it is Invoke that has to refuse the short list.
      if (!arg) break;
      args.push_back(std::move(*arg));
    }
    if (static_cast<size_t>(count) != params.size() || !callback->Invoke(args)) {
      return SetError(L, "Callback.Invoke: a " + callback->signature().Name() + " cannot take these arguments");
    }
    return true;
  } catch (const std::exception& e) {
    return SetError(L, std::string("Callback.Invoke: native exception: ") + e.what());
  }
}

int LuaInvoke(lua_State* L) { return TryInvoke(L) ? 0 : lua_detail::RaisePending(L); }

// Stores `function` under `name` in the table held by registry reference `table`.
void SetRawFunction(lua_State* L, int table, const char* name, lua_CFunction function) {
  // The stack then holds table, name, function, which puts the table at -3 for lua_rawset. The raw
  // write runs no metamethod, and the last pop leaves the stack as it was.
  lua_rawgeti(L, LUA_REGISTRYINDEX, table);
  lua_pushstring(L, name);
  lua_pushcfunction(L, function);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// The lookup result is dereferenced unchecked, so the LuaClass for this type must have been
// created in the same environment before.
const lua_detail::ClassInfo& ClassOf(LuaEnv& env, const void* typeKey) { return *env.bindings().Find(typeKey); }

}  // namespace

void RegisterMessengerBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  LuaEnum names(env, "MessageName");
  // A string_view need not end in a zero byte, so a std::string supplies the C string for the
  // call.
  for (const auto& [name, value] : MessageName::All()) names.Value(std::string(name).c_str(), value);

  LuaClass<AnyCallback>(env, "Callback").Property<&TypeName>("type");
  // Goes into the methods table, so that scripts call it on a Callback value, which arrives as
  // stack index 1.
  SetRawFunction(env.L(), ClassOf(env, lua_detail::TypeKey<AnyCallback>()).methods, "Invoke", &LuaInvoke);

  // An empty local type that only serves as the registration key of a class with nothing but
  // static members.
  struct MessengerTag {};
  LuaClass<MessengerTag>(env, "Messenger")
      .Static<&AddListener>("AddListener")
      .Static<&RemoveListener>("RemoveListener")
      .Static<&Broadcast>("Broadcast")
      .Static<&Messenger::MarkAsPermanent>("MarkAsPermanent")
      .Static<&Messenger::Cleanup>("Cleanup")
      .Static<&Messenger::RemovedUIMgrOnBroad>("RemovedUIMgrOnBroad")
      .Static<&Messenger::PrintEventTable>("PrintEventTable")
      .Static<&OnListenerAdding>("OnListenerAdding")
      .Static<&Messenger::OnListenerRemoved>("OnListenerRemoved")
      .StaticProperty<&PermanentMessages>("permanentMessages");

  struct LuaMessengerTag {};
  LuaClass<LuaMessengerTag>(env, "LuaMessenger")
      .Static<&CreateDelegate>("CreateDelegate")
      .Static<&LuaAddListener>("AddListener")
      .Static<&LuaRemoveListener>("RemoveListener");
  // Broadcast is called on the class and not on a value, so it belongs in classTable, where
  // Callback's Invoke went into methods.
  const int luaMessenger = ClassOf(env, lua_detail::TypeKey<LuaMessengerTag>()).classTable;
  SetRawFunction(env.L(), luaMessenger, "Broadcast", &LuaBroadcast);

  // Maps each identifier to the name of its signature as text. It is filled once, at registration,
  // and does not follow later changes.
  LuaRef typeMap = env.NewTable();
  for (const auto& [eventType, signature] : LuaMessenger::MessageNameTypeMap()) {
    typeMap.Set(eventType, signature.Name());
  }
  lua_State* L = env.L();
  lua_rawgeti(L, LUA_REGISTRYINDEX, luaMessenger);
  lua_pushstring(L, "MessageNameTypeMap");
  typeMap.Push(L);
  lua_rawset(L, -3);  // class tables refuse new fields through __newindex
  lua_pop(L, 1);
}

}  // namespace kingdoms
