/*
 * Keeps one process-wide table from event identifier to listener list and runs broadcasts over it.
 * Adding first passes OnListenerAdding, which makes the entry or refuses a different signature,
 * and only then stores the callback; removing drops the entry once its list is empty. Both kinds
 * of broadcast meet in CallAll and differ only in how they compare signatures. Except for Reset,
 * the bus functions reach the table through UseTable, which also ensures the scene-load helper.
 */
#include "scripting/messenger.h"

#include <algorithm>

#include "diagnostics/format.h"
#include "platform/device/platform_log.h"
#include "scripting/messenger_helper.h"

namespace kingdoms {
namespace {

// One entry per identifier. Its listeners share one signature, so the first one can speak for all
// of them.
struct Entry {
  int eventType;
  std::vector<AnyCallback> listeners;
};

// Few identifiers are in use at a time, so a vector in creation order serves as the table.
struct EventTable {
  // Adding or erasing an entry can move the others, so a pointer from Find must not be kept across
  // either.
  std::vector<Entry> entries;
  std::vector<int> permanentMessages;

  Entry* Find(int eventType) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.eventType == eventType; });
    return found == entries.end() ? nullptr : &*found;
  }
  void Erase(int eventType) {
    std::erase_if(entries, [&](const Entry& e) { return e.eventType == eventType; });
  }
};

// A function-local static is built on first use, so the table exists even when the bus is called
// during static initialization.
EventTable& Table() {
  static EventTable table;
  return table;
}

// Every use of the bus makes sure the scene-load clean-up is in place.
EventTable& UseTable() {
  MessengerHelper::EnsureExists();
  return Table();
}

MessengerStatus Failure(MessengerStatus::Error error, std::string message) {
  return MessengerStatus{error, std::move(message)};
}

// Calls the listeners of `eventType` when `fits(their signature)`.
template <class Fits>
MessengerStatus CallAll(int eventType, std::span<const MessageArg> args, Fits fits) {
  Entry* entry = UseTable().Find(eventType);
  if (entry == nullptr || entry->listeners.empty()) return {};
  // Checked once, before the first call, so a mismatch reaches no listener at all.
  if (!fits(entry->listeners.front().signature())) return MessengerStatus::BroadcastMismatch(eventType);
  // A listener may add or remove listeners, which can reallocate this list or erase the entry. The
  // loop therefore runs over a copy and does not touch entry again.
  const std::vector<AnyCallback> snapshot = entry->listeners;
  for (const AnyCallback& listener : snapshot) listener.Invoke(args);
  return {};
}

}  // namespace

std::string MessengerStatus::Describe() const {
  switch (error) {
    case Error::kNone:
      return {};
    case Error::kListenerException:
      return "ListenerException: " + message;
    case Error::kBroadcastException:
      return "BroadcastException: " + message;
  }
  // Reached only for a value outside the enumeration.
  return message;
}

// If formatting gives nothing, the message is empty but the status still reports the error.
MessengerStatus MessengerStatus::BroadcastMismatch(int eventType) {
  return Failure(Error::kBroadcastException,
                 Format("Broadcasting message \"{0}\" but listeners have a different signature than the broadcaster.",
                        eventType)
                     .value_or(""));
}

// A new identifier gets its entry whatever the listener is, even an empty one. An entry can thus
// exist without listeners: EventTypes lists it, ListenerCount gives 0 and a broadcast reaches
// nobody.
MessengerStatus Messenger::OnListenerAdding(int eventType, const AnyCallback& listener) {
  EventTable& table = UseTable();
  Entry* entry = table.Find(eventType);
  if (entry == nullptr) {
    table.entries.push_back({eventType, {}});
    return {};
  }
  // Without a listener on either side there is no pair of signatures to compare.
  if (entry->listeners.empty() || listener.IsEmpty()) return {};
  const CallbackSignature& current = entry->listeners.front().signature();
  if (current == listener.signature()) return {};
  return Failure(MessengerStatus::Error::kListenerException,
                 Format("Attempting to add listener with inconsistent signature for event type {0}. Current listeners "
                        "have type {1} and listener being added has type {2}",
                        eventType, current.Name(), listener.signature().Name())
                     .value_or(""));
}

MessengerStatus Messenger::AddListener(int eventType, const AnyCallback& handler) {
  MessengerStatus status = OnListenerAdding(eventType, handler);
  if (!status || handler.IsEmpty()) return status;
  // Looked up afresh, because OnListenerAdding may just have grown the vector and moved its
  // entries.
  if (Entry* entry = UseTable().Find(eventType)) entry->listeners.push_back(handler);  // OnListenerAdding made it
  return status;
}

void Messenger::RemoveListener(int eventType, const AnyCallback& handler) {
  Entry* entry = UseTable().Find(eventType);
  if (entry == nullptr) return;
  auto& listeners = entry->listeners;
  auto last =
      std::find_if(listeners.rbegin(), listeners.rend(), [&](const AnyCallback& l) { return l.SameAs(handler); });
  // A reverse iterator's base() is one past its element, hence the step first. Removing A from [A,
  // B, A] finds index 2, and next(last).base() points at index 2 again, leaving [A, B].
  if (last != listeners.rend()) listeners.erase(std::next(last).base());
  // Runs even when no registration matched, so an entry that never got a listener is dropped here
  // too.
  OnListenerRemoved(eventType);
}

void Messenger::OnListenerRemoved(int eventType) {
  EventTable& table = UseTable();
  if (Entry* entry = table.Find(eventType); entry != nullptr && entry->listeners.empty()) table.Erase(eventType);
}

MessengerStatus Messenger::BroadcastPacked(int eventType, const CallbackSignature& expected,
                                           std::span<const MessageArg> args) {
  // Typed broadcasts need exactly equal signatures; Invoke below asks instead whether the
  // listeners accept the actual values.
  return CallAll(eventType, args, [&](const CallbackSignature& listeners) { return listeners == expected; });
}

MessengerStatus Messenger::Invoke(int eventType, std::span<const MessageArg> args) {
  return CallAll(eventType, args, [&](const CallbackSignature& listeners) { return listeners.Accepts(args); });
}

const CallbackSignature* Messenger::ListenerSignature(int eventType) {
  Entry* entry = UseTable().Find(eventType);
  return entry == nullptr || entry->listeners.empty() ? nullptr : &entry->listeners.front().signature();
}

// Marks each identifier once. The mark is kept apart from the entries, so it can be set before any
// listener exists.
void Messenger::MarkAsPermanent(int eventType) {
  std::vector<int>& permanent = UseTable().permanentMessages;
  if (std::find(permanent.begin(), permanent.end(), eventType) == permanent.end()) permanent.push_back(eventType);
}

// The permanent marks themselves stay. With entries 5, 7 and 9 and only 7 marked, 7 is what
// remains.
void Messenger::Cleanup() {
  EventTable& table = UseTable();
  std::erase_if(table.entries, [&](const Entry& e) {
    return std::find(table.permanentMessages.begin(), table.permanentMessages.end(), e.eventType) ==
           table.permanentMessages.end();
  });
}

// Does not look at the permanent marks: a marked identifier loses its listeners too, but keeps its
// mark for later entries.
void Messenger::RemovedUIMgrOnBroad(int eventType) { UseTable().Erase(eventType); }

void Messenger::PrintEventTable() {
  PlatformLog::Write(LogType::Log, "\t\t\t=== MESSENGER PrintEventTable ===");
  for (const Entry& entry : UseTable().entries) {
    const size_t count = entry.listeners.size();
    // An entry may have no listeners, so the count is tested before front() is used.
    const std::string kind = count == 0 ? std::string("no listeners") : entry.listeners.front().signature().Name();
    PlatformLog::Write(LogType::Log, Format("\t\t\t{0}\t\t{1} x{2}", entry.eventType, kind, count).value_or(""));
  }
  PlatformLog::Write(LogType::Log, "\n");
}

std::vector<int> Messenger::EventTypes() {
  std::vector<int> types;
  for (const Entry& entry : UseTable().entries) types.push_back(entry.eventType);
  return types;
}

size_t Messenger::ListenerCount(int eventType) {
  const Entry* entry = UseTable().Find(eventType);
  return entry == nullptr ? 0 : entry->listeners.size();
}

// Refers to the live list, so later MarkAsPermanent and Reset calls show through it.
const std::vector<int>& Messenger::PermanentMessages() { return UseTable().permanentMessages; }

// Goes to Table() directly, because UseTable() would call EnsureExists in the middle of a
// teardown.
void Messenger::Reset() {
  Table().entries.clear();
  Table().permanentMessages.clear();
}

}  // namespace kingdoms
