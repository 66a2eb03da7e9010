/*
 * Walks a payload by its layout without building any values, adding one for each table and leaf,
 * and gives up once the sum passes the budget. DecodesWithinBudget starts CountStruct, which goes
 * through CountList and CountValue and comes back to itself for nested structures. They share one
 * read position and one running count. A false return ends the walk at every level, but only
 * overBudget_ tells whether the budget was the reason.
 */
#include "devserver/decode_budget.h"

#include <algorithm>

#include "net/protocol_conver.h"
#include "net/protocol_mgr.h"
#include "net/protocol_reader.h"

namespace kingdoms {
namespace {

class ValueCounter {
 public:
  ValueCounter(const ProtocolMgr& mgr, std::span<const std::uint8_t> payload, std::size_t offset, std::size_t budget)
      : mgr_(mgr), payload_(payload), offset_(offset), budget_(budget) {}

  bool overBudget() const { return overBudget_; }

  // Every count function answers whether the walk goes on: false once over the budget, or where
  // the payload cannot be walked further.
  bool CountStruct(const Protocol& layout, int depth) {
    // The message is depth 0 and each nested structure adds one, so a layout that contains itself
    // cannot recurse without end.
    if (depth >= ProtocolReader::kMaxDepth) return Stop();
    for (const ProtocolItem& item : layout.items()) {
      if (!(item.isArray() ? CountList(item, depth) : CountValue(item, false, depth))) return false;
    }
    return true;
  }

 private:
  // Reaching the budget exactly is allowed: with a budget of 255, the 256th value is the one that
  // fails.
  bool Add(std::size_t values) {
    count_ += values;
    if (count_ > budget_) overBudget_ = true;
    return !overBudget_;
  }
  // Ends the walk and leaves overBudget_ unset, so a malformed payload passes this check and
  // reaches the decoder.
  static bool Stop() { return false; }

  // As the decoder resolves it, but without its log line for a missing structure (the decoder
  // logs that itself).
  const Protocol* StructLayout(const ProtocolItem& item) const {
    if (item.childProtocol() != nullptr) return item.childProtocol();
    const auto& structs = mgr_.GetAllStruct();
    if (!structs) return nullptr;
    auto found = structs->find(item.type());
    return found != structs->end() ? found->second.get() : nullptr;
  }

  bool Skip(std::size_t width) {
    // Needs offset_ to be at most the payload size, or the unsigned subtraction would wrap.
    if (payload_.size() - offset_ < width) return Stop();
    offset_ += width;
    return true;
  }

  bool CountList(const ProtocolItem& item, int depth) {
    std::int16_t count = 0;
    if (!ProtocolConver::GetInt16(payload_, offset_, count) || count < 0) return Stop();
    if (!Add(1)) return false;
    // The list's own table has been counted; elements of an unknown structure take no bytes here,
    // so the next field is read right after the count.
    if (item.kind() == ProtocolKind::kStruct && StructLayout(item) == nullptr) return true;
    for (std::int16_t i = 0; i < count; ++i) {
      if (!CountValue(item, true, depth)) return false;
    }
    return true;
  }

  bool CountValue(const ProtocolItem& item, bool element, int depth) {
    switch (item.kind()) {
      case ProtocolKind::kUInt8:
      case ProtocolKind::kInt8:
      case ProtocolKind::kBool: return Add(1) && Skip(1);
      case ProtocolKind::kUInt16:
      case ProtocolKind::kInt16: return Add(1) && Skip(2);
      case ProtocolKind::kUInt32:
      case ProtocolKind::kInt32:
      case ProtocolKind::kFloat32: return Add(1) && Skip(4);
      case ProtocolKind::kUInt64:
      case ProtocolKind::kInt64:
      case ProtocolKind::kFloat64: return Add(1) && Skip(8);
      // The same kind is 4 bytes wide as a list element and 8 as a plain field.
      case ProtocolKind::kFloat: return Add(1) && Skip(element ? 4 : 8);
      case ProtocolKind::kString:
      case ProtocolKind::kBinary: {
        std::span<const std::uint8_t> run;
        return Add(1) && (ProtocolConver::GetBinary(payload_, offset_, run) || Stop());
      }
      case ProtocolKind::kStruct: {
        const Protocol* layout = StructLayout(item);
        if (layout == nullptr) return true;
        // Counted before its fields, so a structure that takes no bytes still uses up budget.
        return Add(1) && CountStruct(*layout, depth + 1);
      }
    }
    return true;
  }

  const ProtocolMgr& mgr_;
  std::span<const std::uint8_t> payload_;
  std::size_t offset_;
  std::size_t budget_;
  std::size_t count_ = 0;
  bool overBudget_ = false;
};

}  // namespace

std::size_t DecodeBudgetFor(std::size_t payloadSize) {
  // A 10-byte payload gets 256, since 80 is below the minimum, and a 1000-byte one gets 8000; the
  // two rules meet at 32 bytes.
  return std::max(kMinDecodeBudget, payloadSize * kValuesPerPayloadByte);
}

bool DecodesWithinBudget(const ProtocolMgr& mgr, const Protocol& layout, std::span<const std::uint8_t> payload,
                         std::size_t offset, std::size_t budget) {
  // Not even the message table fits, and budget - 1 would wrap to a huge number.
  if (budget == 0) return false;
  ValueCounter counter(mgr, payload, offset, budget - 1);  // the message table is one value
  counter.CountStruct(layout, 0);
  return !counter.overBudget();
}

}  // namespace kingdoms
