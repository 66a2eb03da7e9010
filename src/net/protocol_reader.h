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
// The reader runs the layout's compiled program (net/layout_program.h): the read position stays
// in a local of the field loop, a run of fixed-width fields is checked against the payload's end
// once (only when the run does not fit are its fields checked one by one, to name the field where
// the bytes ran out), a list of fixed-width elements once for all its elements, and the keys of a
// list of structures are put in stack slots once per list and copied for every element.
//
// A reader is made for one decode; like the writer it holds only trivially destructible state.
// REQUIRES: used inside a protected Lua call, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <span>
#include <string>

#include "net/layout_program.h"

namespace kingdoms {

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
  ProtocolReader(lua_State* L, std::span<const std::uint8_t> pBytes, std::size_t& pOffset, int pCache,
                 std::size_t pMaxValues);

  // Reads every field of the program's layout into the table at stack index pLuaTable; a null
  // program reads nothing.
  bool SetItemToLuaTable(int pLuaTable, const LayoutProgram* pProgram);

  const Error& error() const { return error_; }

  // The reason of a dropped message, for the error line (outside the protected call).
  static std::string Describe(const Error& pError, std::size_t pPayloadSize);

 private:
  // Reads a structure into the table at `table`, its keys taken from the layout's key sequence.
  bool ReadStruct(int table, const LayoutProgram& program);
  // Reads one table, or every element of a list of structures (kList); see the definition.
  template <bool kList>
  bool ReadTables(const LayoutProgram& program, int keys, int target, lua_Integer count, bool charged);
  // Pushes the list table of a list field.
  bool ReadList(const LayoutStep& step);
  template <typename Push>
  bool ReadFixedElements(const LayoutStep& step, int count, std::size_t width, Push push);
  // Pushes a new table holding the structure, or fails with nothing pushed.
  bool PushStruct(const LayoutStep& step, lua_Integer element);
  // Pushes the text or byte run at the read position.
  bool PushRun(const LayoutStep& step, lua_Integer element);
  // The field of the run starting at `step` where the bytes run out.
  bool FailInRun(const LayoutStep* step);
  bool Fail(Fault fault, const ProtocolItem& item, lua_Integer element);
  // Takes pValues from the budget; false when it does not hold them.
  bool Charge(std::size_t pValues) {
    if (pValues > budget_) return false;
    budget_ -= pValues;
    return true;
  }

  lua_State* L_;
  const std::uint8_t* const begin_;
  const std::uint8_t* const end_;
  // The read position between fields that call out of the field loop; the loop keeps its own.
  const std::uint8_t* at_;
  std::size_t& offset_;
  int cache_;
  std::size_t budget_;
  int depth_ = 0;
  Error error_;
};

}  // namespace kingdoms
