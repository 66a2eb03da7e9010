/*
 * Runs the entries matching one UI event; iterating over a copy lets a callback add or clear
 * entries without breaking the loop.
 */
#include "platform/ui/event_trigger.h"

#include "platform/core/hook_guard.h"

namespace kingdoms {

void EventTrigger::Run(UiEventKind kind, PointerEventData* data) {
  const std::vector<Entry> snapshot = entries_;
  for (const Entry& entry : snapshot) {
    if (entry.kind != kind || !entry.callback) continue;
    GuardHook(*this, "event trigger entry", [&] { entry.callback(data); });
  }
}

}  // namespace kingdoms
