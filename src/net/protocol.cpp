/*
 * Turns schema type names into wire kinds when a field is created and gives each layout a
 * process-wide serial, so later users need not compare type names or layout contents.
 */
#include "net/protocol.h"

#include <array>
#include <atomic>
#include <utility>

namespace kingdoms {

// The match is exact and case-sensitive. Any other name, including the empty one of a single
// inline structure, counts as a structure, so a misspelt primitive is not reported here.
ProtocolKind ProtocolKindOf(std::string_view typeName) {
  struct Entry {
    std::string_view name;
    ProtocolKind kind;
  };
  static constexpr std::array<Entry, 17> kPrimitives{{
      {"uint8", ProtocolKind::kUInt8},     {"int8", ProtocolKind::kInt8},
      {"uint16", ProtocolKind::kUInt16},   {"int16", ProtocolKind::kInt16},
      {"uint32", ProtocolKind::kUInt32},   {"uint", ProtocolKind::kUInt32},
      {"int32", ProtocolKind::kInt32},     {"int", ProtocolKind::kInt32},
      {"uint64", ProtocolKind::kUInt64},   {"int64", ProtocolKind::kInt64},
      {"float32", ProtocolKind::kFloat32}, {"float64", ProtocolKind::kFloat64},
      {"float", ProtocolKind::kFloat},     {"bool", ProtocolKind::kBool},
      {"string", ProtocolKind::kString},   {"binary", ProtocolKind::kBinary},
      {"localStruct", ProtocolKind::kStruct},
  }};
  for (const Entry& entry : kPrimitives) {
    if (entry.name == typeName) return entry.kind;
  }
  return ProtocolKind::kStruct;
}

// The kind is computed from the member, not from the parameter, which has been moved from by then.
// This relies on m_Type being declared before kind_.
ProtocolItem::ProtocolItem(std::string pName, std::string pType, bool pIsArray,
                           std::shared_ptr<const Protocol> pProtocol)
    : m_Name(std::move(pName)),
      m_Type(std::move(pType)),
      m_IsArray(pIsArray),
      m_ChildProtocol(std::move(pProtocol)),
      kind_(ProtocolKindOf(m_Type)) {}

std::string ProtocolItem::NoteType() const { return m_IsArray ? m_Type + "[]" : m_Type; }

Protocol::Protocol() {
  // Layouts may be created on several threads; relaxed order suffices because only uniqueness
  // matters. Serials start at 1.
  static std::atomic<std::uint64_t> nextSerial{1};
  serial_ = nextSerial.fetch_add(1, std::memory_order_relaxed);
}

void Protocol::AddItem(std::string pName, std::string pType, bool pIsArray,
                       std::shared_ptr<const Protocol> pProtocol) {
  m_ItemList.emplace_back(std::move(pName), std::move(pType), pIsArray, std::move(pProtocol));
}

}  // namespace kingdoms
