// EventTrigger: a component that receives every UI event kind.
//
// Each kind has its own overridable entry (OnPointerClick, OnDrag, ...). The base entries run the
// configured entries of that kind (AddEntry), in the order added, on a snapshot of the list; a
// failing callback is logged and the others still run. A derived component that overrides a kind
// takes it over: the configured entries of that kind then run only if the override calls up.
// Select, deselect and update-selected entries get no pointer record (nullptr).
//
// Thread-safety: main thread only (a component).
#pragma once

#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/ui/pointer_event.h"

namespace kingdoms {

enum class UiEventKind {
  PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, InitializePotentialDrag,
  BeginDrag, Drag, EndDrag, Drop, Scroll, Select, Deselect, UpdateSelected,
};

class EventTrigger : public Component,
                     public PointerEnterHandler,
                     public PointerExitHandler,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public InitializePotentialDragHandler,
                     public BeginDragHandler,
                     public DragHandler,
                     public EndDragHandler,
                     public DropHandler,
                     public ScrollHandler,
                     public SelectHandler,
                     public DeselectHandler,
                     public UpdateSelectedHandler {
 public:
  using Callback = std::function<void(PointerEventData*)>;

  void AddEntry(UiEventKind kind, Callback callback) { entries_.push_back({kind, std::move(callback)}); }
  void ClearEntries() { entries_.clear(); }

  void OnPointerEnter(PointerEventData& d) override { Run(UiEventKind::PointerEnter, &d); }
  void OnPointerExit(PointerEventData& d) override { Run(UiEventKind::PointerExit, &d); }
  void OnPointerDown(PointerEventData& d) override { Run(UiEventKind::PointerDown, &d); }
  void OnPointerUp(PointerEventData& d) override { Run(UiEventKind::PointerUp, &d); }
  void OnPointerClick(PointerEventData& d) override { Run(UiEventKind::PointerClick, &d); }
  void OnInitializePotentialDrag(PointerEventData& d) override { Run(UiEventKind::InitializePotentialDrag, &d); }
  void OnBeginDrag(PointerEventData& d) override { Run(UiEventKind::BeginDrag, &d); }
  void OnDrag(PointerEventData& d) override { Run(UiEventKind::Drag, &d); }
  void OnEndDrag(PointerEventData& d) override { Run(UiEventKind::EndDrag, &d); }
  void OnDrop(PointerEventData& d) override { Run(UiEventKind::Drop, &d); }
  void OnScroll(PointerEventData& d) override { Run(UiEventKind::Scroll, &d); }
  void OnSelect(BaseEventData&) override { Run(UiEventKind::Select, nullptr); }
  void OnDeselect(BaseEventData&) override { Run(UiEventKind::Deselect, nullptr); }
  void OnUpdateSelected(BaseEventData&) override { Run(UiEventKind::UpdateSelected, nullptr); }

 protected:
  bool TakesFrameSteps() const override { return false; }
  Component* CopyTo(GameObject& target, TreeCopy& copy) const override;

 private:
  struct Entry {
    UiEventKind kind;
    Callback callback;
  };
  void Run(UiEventKind kind, PointerEventData* data);

  std::vector<Entry> entries_;
};

}  // namespace kingdoms
