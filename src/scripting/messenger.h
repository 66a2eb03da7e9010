// Messenger: the process-wide event bus, keyed by integer event identifiers (MessageName).
//
// Listeners register a callback for an identifier; a broadcast calls every listener of that
// identifier, in the order in which they were added, with up to three arguments. All listeners
// of one identifier have the same signature (messenger_callback.h). The bus forgets its
// listeners at every scene load, except for identifiers marked permanent: the first use of the
// bus while a player runs creates the scene object "MessengerHelper" (messenger_helper.h) that
// drives this clean-up.
//
// Signature conflicts are answered with a MessengerStatus that says ListenerException (adding)
// or BroadcastException (broadcasting) with its message; the bus is then unchanged and nobody is
// called. Script bindings turn such a status into a Lua error.
//
// Broadcasts work on a snapshot of the listeners: listeners added or removed by a listener take
// effect from the next broadcast. A script listener that fails is logged and the others still
// run. The same callback may be added twice (it is then called twice); removing it removes the
// last registration.
//
// Thread-safety: main thread only; no locks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scripting/messenger_callback.h"

namespace kingdoms {

struct [[nodiscard]] MessengerStatus {
  enum class Error { kNone, kListenerException, kBroadcastException };

  Error error = Error::kNone;
  std::string message;

  bool ok() const { return error == Error::kNone; }
  explicit operator bool() const { return ok(); }
  // "ListenerException: <message>", or empty when ok.
  std::string Describe() const;

  // The BroadcastException for listeners that do not take what a broadcast gives.
  static MessengerStatus BroadcastMismatch(int eventType);
};

class Messenger {
 public:
  // Runs OnListenerAdding, then appends `handler`. An empty handler changes nothing.
  static MessengerStatus AddListener(int eventType, const AnyCallback& handler);
  template <class... A>
  static MessengerStatus AddListener(int eventType, const Callback<A...>& handler) {
    return AddListener(eventType, handler.any());
  }

  // Removes the last registration of `handler` when the identifier has it (nothing happens
  // otherwise), then OnListenerRemoved.
  static void RemoveListener(int eventType, const AnyCallback& handler);
  template <class... A>
  static void RemoveListener(int eventType, const Callback<A...>& handler) {
    RemoveListener(eventType, handler.any());
  }

  // Calls the listeners, which must be of the kind Callback<A...>. An identifier without entry
  // (or without listeners) broadcasts to nobody.
  template <class... A>
  static MessengerStatus Broadcast(int eventType, A... args) {
    static_assert(sizeof...(A) <= 3, "broadcasts carry up to three arguments");
    const MessageArg packed[] = {MessageArg(std::move(args))..., MessageArg(0)};
    return BroadcastPacked(eventType, CallbackSignature::Of<A...>(), std::span(packed, sizeof...(A)));
  }
  // Calls listeners of any kind whose parameters take `args` (the script bridge's broadcast).
  static MessengerStatus Invoke(int eventType, std::span<const MessageArg> args);

  // The signature of the identifier's listeners, or nullptr when it has none.
  static const CallbackSignature* ListenerSignature(int eventType);

  static void MarkAsPermanent(int eventType);
  // Removes the entry of every identifier that is not permanent.
  static void Cleanup();
  // Removes all listeners of the identifier and its entry.
  static void RemovedUIMgrOnBroad(int eventType);
  // The platform log, info level: a title line, one line per identifier, then "\n".
  static void PrintEventTable();

  // Creates an empty entry for a new identifier; a ListenerException when the identifier has
  // listeners of another signature.
  static MessengerStatus OnListenerAdding(int eventType, const AnyCallback& listener);
  // Removes the identifier's entry when no listener is left.
  static void OnListenerRemoved(int eventType);

  // The identifiers that have an entry, in the order the entries were made.
  static std::vector<int> EventTypes();
  static size_t ListenerCount(int eventType);
  static const std::vector<int>& PermanentMessages();

  // Forgets every entry and permanent mark: for a host that tears its scripts down (the
  // listeners may hold their functions), and for tests.
  static void Reset();

 private:
  static MessengerStatus BroadcastPacked(int eventType, const CallbackSignature& expected,
                                         std::span<const MessageArg> args);
};

}  // namespace kingdoms
