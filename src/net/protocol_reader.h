// ProtocolReader: reads the fields of a received payload into a Lua table, walking a layout.
//
// Decoding by type name mirrors net/protocol_writer.h, with these differences: every integer
// becomes a Lua integer (uint64 values above 2^63-1 wrap to negative, as Lua integers are
// signed 64-bit); float32 and float64 become Lua floats; bool any non-zero byte is true (a Lua
// boolean, also as list element); string is valid UTF-8 text with every ill-formed sequence
// replaced by U+FFFD; binary the raw bytes. A list count is a signed 16-bit number: a negative
// count fails the decode. A list element of type "float" is read as 4 bytes (single precision),
// a single "float" field as 8. A structure type that names no structure reads and stores
// nothing (after "can not find struct of " + name is logged).
//
// Every read is bounds-checked: a payload shorter than its layout fails the decode with the
// field where the bytes ran out; nothing is read past the payload. The values a decode creates
// are counted against a budget (ProtocolMgr::MaxDecodedValues): a table is charged for all its
// fields and a list for all its elements before any of them is made, so a payload past the
// budget fails before it has built much.
//
// A reader is made for one decode; like the writer it holds only trivially destructible state.
// REQUIRES: used inside a protected Lua call, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <span>
#include <string>

#include "net/protocol.h"

namespace kingdoms {

class ProtocolMgr;

class ProtocolReader {
 public:
  enum class Fault : std::uint8_t { kNone, kShort, kNegativeCount, kTooDeep, kTooManyValues };
  struct Error {
    Fault fault = Fault::kNone;
    const ProtocolItem* item = nullptr;
    lua_Integer element = 0;  // list element (from 1), 0 for a single field
    std::size_t offset = 0;   // where the field starts
    int count = 0;            // the negative list count
  };

  static constexpr int kMaxDepth = 64;

  // pCache: stack index of the layout key cache (net/layout_keys.h); pMaxValues: the budget.
  ProtocolReader(lua_State* L, const ProtocolMgr& pMgr, std::span<const std::uint8_t> pBytes, std::size_t& pOffset,
                 int pCache, std::size_t pMaxValues);

  // Reads every field of the layout into the table at stack index pLuaTable; a null layout reads
  // nothing.
  bool SetItemToLuaTable(int pLuaTable, const Protocol* pProtocol);

  const Error& error() const { return error_; }

  // The reason of a dropped message, for the error line (outside the protected call).
  static std::string Describe(const Error& pError, std::size_t pPayloadSize);

 private:
  enum class Read : std::uint8_t { kPushed, kNothing, kFailed };

  bool ReadStruct(int table, const Protocol& layout);
  bool ReadTable(int table, const Protocol& layout, int keys);
  // Pushes the value of one single field (pIndex 0) or list element, or nothing.
  Read SetBaseValueToTable(const ProtocolItem& pItem, const Protocol* structLayout, lua_Integer pIndex);
  // Pushes the list table of a list field.
  bool SetBaseListToTable(const ProtocolItem& pItem);
  template <typename T>
  bool Get(T& value, const ProtocolItem& item, lua_Integer element);
  Read PushStruct(const Protocol* layout, const ProtocolItem& item, lua_Integer element);
  bool Fail(Fault fault, const ProtocolItem& item, lua_Integer element);
  // Takes pValues from the budget; false when it does not hold them.
  bool Charge(std::size_t pValues) {
    if (pValues > budget_) return false;
    budget_ -= pValues;
    return true;
  }
  bool FailAndPop(Fault fault, const ProtocolItem& item, lua_Integer element);

  lua_State* L_;
  const ProtocolMgr& mgr_;
  std::span<const std::uint8_t> bytes_;
  std::size_t& offset_;
  int cache_;
  std::size_t budget_;
  int depth_ = 0;
  Error error_;
};

}  // namespace kingdoms
