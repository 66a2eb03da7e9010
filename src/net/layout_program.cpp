#include "net/layout_program.h"

namespace kingdoms {
namespace {

StepCode CodeOf(ProtocolKind kind) {
  // The wire kinds are in the same order in both enumerations.
  static_assert(static_cast<int>(StepCode::kStruct) == static_cast<int>(ProtocolKind::kStruct));
  return static_cast<StepCode>(kind);
}

}  // namespace

void CompiledLayouts::Compile(const StructTable* pStructs, const std::vector<const Protocol*>& pLayouts) {
  programs_.clear();
  // Programs are made when first reached and filled from this list, so that a structure that
  // refers to itself, directly or not, points at its own program.
  std::vector<LayoutProgram*> pending;
  for (const Protocol* layout : pLayouts) Ensure(*layout, pending);
  while (!pending.empty()) {
    LayoutProgram& program = *pending.back();
    pending.pop_back();
    const auto& items = program.layout().items();
    program.steps_.reserve(items.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ProtocolItem& item = items[i];
      const LayoutProgram* child = nullptr;
      StepCode code = CodeOf(item.kind());
      if (code == StepCode::kStruct) {
        const Protocol* layout = item.childProtocol();
        if (layout == nullptr && pStructs != nullptr) {
          auto found = pStructs->find(item.type());
          if (found != pStructs->end()) layout = found->second.get();
        }
        code = layout != nullptr ? StepCode::kStruct : StepCode::kMissingStruct;
        child = layout != nullptr ? &Ensure(*layout, pending) : nullptr;
      }
      program.steps_.push_back(
          LayoutStep{0, item.isArray() ? StepCode::kList : code, code, 0, static_cast<std::uint32_t>(i + 1), child, &item});
    }
    program.fields_ = static_cast<int>(program.steps_.size());
    for (const LayoutStep& step : program.steps_) {
      if (step.code == StepCode::kStruct || step.code == StepCode::kList) program.flat_ = false;
    }
    // Mark the runs: the first step of each run of fixed-width single fields holds the run's bytes.
    LayoutStep* runStart = nullptr;
    for (LayoutStep& step : program.steps_) {
      const std::uint32_t width = FixedWidth(step.code);
      if (width == 0) {
        runStart = nullptr;
        continue;
      }
      if (runStart == nullptr) runStart = &step;
      runStart->run += width;
    }
    for (LayoutStep& step : program.steps_) step.dispatch = Dispatch(step.code, step.run != 0);
    program.steps_.push_back(LayoutStep{kEndOfFields, StepCode::kList, StepCode::kList, 0, 0, nullptr, nullptr});
  }
}

LayoutProgram& CompiledLayouts::Ensure(const Protocol& layout, std::vector<LayoutProgram*>& pending) {
  auto [entry, added] = programs_.try_emplace(&layout);
  if (added) {
    entry->second = std::make_unique<LayoutProgram>(layout);
    pending.push_back(entry->second.get());
  }
  return *entry->second;
}

const LayoutProgram* CompiledLayouts::Find(const Protocol& pLayout) const {
  auto found = programs_.find(&pLayout);
  return found != programs_.end() ? found->second.get() : nullptr;
}

}  // namespace kingdoms
