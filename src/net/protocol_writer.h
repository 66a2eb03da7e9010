// ProtocolWriter: writes the fields of a Lua table into a payload, walking a layout.
//
// Encoding by type name (all multi-byte numbers big-endian):
//   uint8/int8 1 byte; uint16/int16 2; uint32, uint, int32, int 4; uint64/int64 8 (integers
//   wrap to the field's width, two's complement); float32 4 (IEEE single); float64 and float 8
//   (IEEE double, as single field and as list element); bool 1 byte, 1 or 0 (a single field takes
//   a Lua boolean, a list element a number, whose low 8 bits are written); string and binary an
//   unsigned 16-bit byte count then the bytes (binary: the Lua string as it is; string: its UTF-8
//   text, every ill-formed sequence replaced by U+FFFD; a number is written as its text); a structure its fields in layout order, no prefix. A list is an unsigned 16-bit count
//   (the raw sequence length) followed by its elements.
// A nil structure value or element writes nothing; a structure type that names no structure
// writes nothing for that field (after "can not find struct of " + name is logged). Integer
// fields take Lua integers, floats with an integral value and numeric strings, as Lua converts
// them.
//
// A writer is made for one encode. Its members are trivially destructible and it holds no C++
// object that needs a destructor, so a Lua error raised inside it (memory, an __index
// metamethod) can unwind it safely; the encode then fails with the "协议id:" line.
// The writer runs the layout's compiled program (net/layout_program.h): the fields of a layout
// are written in one loop that reads each value with one table read (with Lua's own semantics, so
// members a table gets through its metatable count; list elements and list lengths are raw; the
// elements of a list of structures take their keys from stack slots filled once per list) and
// stores the value's bytes with the write position in a local. The room in the buffer is checked
// once per run of fixed-width fields and once per list of fixed-width elements; only where that
// room is short is every value of the run checked, so that the error names the first value that
// does not fit, after any value of the wrong kind before it.
// REQUIRES: used inside a protected Lua call, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua.hpp>
#include <span>
#include <string>

#include "net/layout_program.h"

namespace kingdoms {

class ProtocolWriter {
 public:
  enum class Fault : std::uint8_t {
    kNone, kNotInteger, kNotNumber, kNotBoolean, kNilText, kNotText, kNotTable, kNoList,
    kListTooLong, kBufferFull, kTooDeep,
  };
  struct Error {
    Fault fault = Fault::kNone;
    const ProtocolItem* item = nullptr;
    lua_Integer element = 0;  // list element (from 1), 0 for a single field
    int luaType = LUA_TNIL;   // the type of the value that was found
  };

  // Structures nested deeper than this (a layout that contains itself) fail the encode.
  static constexpr int kMaxDepth = 64;

  // pCache: stack index of the layout key cache (net/layout_keys.h).
  ProtocolWriter(lua_State* L, std::span<std::uint8_t> pBytes, std::size_t& pOffset, int pCache);

  // Writes every field of the program's layout from the table at stack index pLuaTable; a null
  // program, or a value that is not a table, writes nothing.
  bool SetLuaTableToProtocol(int pLuaTable, const LayoutProgram* pProgram);

  const Error& error() const { return error_; }

  // The reason of a failed encode, for the error line (outside the protected call).
  static std::string Describe(const Error& pError);

 private:
  bool WriteStruct(int table, const LayoutProgram& program);
  // kSlots: `keys` is the stack index just below the layout's keys, one per slot; otherwise the
  // stack index of the layout's key sequence.
  template <bool kSlots>
  bool WriteFields(int table, const LayoutProgram& program, int keys);
  bool WriteList(const LayoutStep& step, int list, int type);
  // One value that is not a structure, of the code: a single field (pElement 0) or a list
  // element, at stack index `value`, whose Lua type is `type`.
  bool PutValue(StepCode code, const LayoutStep& step, std::uint8_t*& out, int value, int type, lua_Integer pElement);
  template <typename Wire>
  bool PutInteger(std::uint8_t*& out, int value, int type, const LayoutStep& step, lua_Integer element);
  template <typename Wire>
  bool PutFloat(std::uint8_t*& out, int value, int type, const LayoutStep& step, lua_Integer element);
  bool PutText(StepCode code, std::uint8_t*& out, int value, int type, const LayoutStep& step, lua_Integer element);
  bool Fail(Fault fault, const ProtocolItem& item, lua_Integer element, int luaType);

  lua_State* L_;
  // The write position is kept in the field loops and stored here between them; it is stored
  // back into offset_ when SetLuaTableToProtocol returns.
  std::uint8_t* const begin_;
  std::uint8_t* out_;
  std::uint8_t* const end_;
  std::size_t& offset_;
  int cache_;
  int depth_ = 0;
  Error error_;
};

}  // namespace kingdoms
