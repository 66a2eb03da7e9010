#include "net/protocol_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diagnostics/format.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_mgr.h"
#include "net/utf8_text.h"

namespace kingdoms {
namespace {

const char* LuaTypeName(int type) {
  switch (type) {
    case LUA_TNONE: return "no value";
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TNUMBER: return "number";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    default: return "userdata";
  }
}

}  // namespace

// The per-value steps are inlined into the loops that call them: a field costs one table read,
// one conversion, one room check and one store.
template <typename Wire>
[[gnu::always_inline]] inline bool ProtocolWriter::PutInteger(std::uint8_t*& out, int value, int type,
                                                              const LayoutStep& step, lua_Integer element) {
  int isInteger = 0;
  const lua_Integer number = lua_tointegerx(L_, value, &isInteger);
  if (isInteger == 0) return Fail(Fault::kNotInteger, *step.item, element, type);
  if (static_cast<std::size_t>(end_ - out) < sizeof(Wire)) return Fail(Fault::kBufferFull, *step.item, element, LUA_TNONE);
  // Integers wrap to the field's width.
  ProtocolConver::Store(out, static_cast<Wire>(number));
  out += sizeof(Wire);
  return true;
}

template <typename Wire>
[[gnu::always_inline]] inline bool ProtocolWriter::PutFloat(std::uint8_t*& out, int value, int type,
                                                            const LayoutStep& step, lua_Integer element) {
  int isNumber = 0;
  const lua_Number number = lua_tonumberx(L_, value, &isNumber);
  if (isNumber == 0) return Fail(Fault::kNotNumber, *step.item, element, type);
  if (static_cast<std::size_t>(end_ - out) < sizeof(Wire)) return Fail(Fault::kBufferFull, *step.item, element, LUA_TNONE);
  ProtocolConver::Store(out, static_cast<Wire>(number));
  out += sizeof(Wire);
  return true;
}

// `code`: the step's own code for a single field, its element code for a list element.
[[gnu::always_inline]] inline bool ProtocolWriter::PutValue(StepCode code, const LayoutStep& step, std::uint8_t*& out,
                                                            int value, int type, lua_Integer pElement) {
  switch (code) {
    case StepCode::kUInt8:
    case StepCode::kInt8: return PutInteger<std::uint8_t>(out, value, type, step, pElement);
    case StepCode::kUInt16:
    case StepCode::kInt16: return PutInteger<std::uint16_t>(out, value, type, step, pElement);
    case StepCode::kUInt32:
    case StepCode::kInt32: return PutInteger<std::uint32_t>(out, value, type, step, pElement);
    case StepCode::kUInt64:
    case StepCode::kInt64: return PutInteger<std::uint64_t>(out, value, type, step, pElement);
    case StepCode::kFloat32: return PutFloat<float>(out, value, type, step, pElement);
    case StepCode::kFloat64:
    case StepCode::kFloat: return PutFloat<double>(out, value, type, step, pElement);
    case StepCode::kBool:
      // A list element is a number, whose low 8 bits are written.
      if (pElement != 0) return PutInteger<std::uint8_t>(out, value, type, step, pElement);
      if (type != LUA_TBOOLEAN) return Fail(Fault::kNotBoolean, *step.item, pElement, type);
      if (out == end_) return Fail(Fault::kBufferFull, *step.item, pElement, LUA_TNONE);
      *out++ = lua_toboolean(L_, value) ? 1 : 0;
      return true;
    case StepCode::kString:
    case StepCode::kBinary: return PutText(code, out, value, type, step, pElement);
    case StepCode::kStruct:
    case StepCode::kMissingStruct:
    case StepCode::kList: break;  // written by the callers
  }
  return true;
}

ProtocolWriter::ProtocolWriter(lua_State* L, std::span<std::uint8_t> pBytes, std::size_t& pOffset, int pCache)
    : L_(L),
      begin_(pBytes.data()),
      out_(pBytes.data() + std::min(pOffset, pBytes.size())),
      end_(pBytes.data() + pBytes.size()),
      offset_(pOffset),
      cache_(pCache) {}

// The values of the fields stay on the stack until the table is done (one pop instead of one
// per field). Inlined into its two callers, the structure and the list of structures.
// REQUIRES: the depth counts the table. kSlots: the table is on top, the caller has made room for
// a value per field and two more, and pops the values with the table.
template <bool kSlots>
[[gnu::always_inline]] inline bool ProtocolWriter::WriteFields(int table, const LayoutProgram& program, int keys) {
  lua_State* const L = L_;
  int top = table;
  if constexpr (!kSlots) {
    luaL_checkstack(L, program.fields() + 2, "protocol encode");
    top = lua_gettop(L);
  }
  std::uint8_t* out = out_;
  bool ok = true;
  const LayoutStep* step = program.steps().data();
  const LayoutStep* const last = step + program.fields();
  static_assert(StepCode::kStruct < StepCode::kMissingStruct && StepCode::kMissingStruct < StepCode::kList);
  for (int key = 1; ok && step != last; ++step, ++key) {
    if constexpr (kSlots) {
      lua_pushvalue(L, keys + key);
    } else {
      lua_rawgeti(L, keys, key);
    }
    // Fields are read as Lua reads them: a member the table gets through __index counts.
    const int type = lua_gettable(L, table);
    if (step->code < StepCode::kStruct) {
      ok = PutValue(step->code, *step, out, top + key, type, 0);
      continue;
    }
    switch (step->code) {
      case StepCode::kStruct:
        if (type == LUA_TTABLE) {
          out_ = out;
          ok = WriteStruct(top + key, *step->child);
          out = out_;
        } else if (type != LUA_TNIL) {
          ok = Fail(Fault::kNotTable, *step->item, 0, type);
        }
        break;
      case StepCode::kMissingStruct:
        FindStruct(nullptr, step->item->type());  // logs the name; nothing is written
        break;
      default:
        out_ = out;
        ok = WriteList(*step, top + key, type);
        out = out_;
        break;
    }
  }
  out_ = out;
  if constexpr (!kSlots) lua_settop(L, top);
  return ok;
}

bool ProtocolWriter::SetLuaTableToProtocol(int pLuaTable, const LayoutProgram* pProgram) {
  if (pProgram == nullptr || !lua_istable(L_, pLuaTable)) return true;
  const bool ok = WriteStruct(lua_absindex(L_, pLuaTable), *pProgram);
  offset_ = static_cast<std::size_t>(out_ - begin_);
  return ok;
}

bool ProtocolWriter::WriteStruct(int table, const LayoutProgram& program) {
  if (program.steps().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, *program.steps().front().item, 0, LUA_TTABLE);
  luaL_checkstack(L_, 4, "protocol encode");
  PushLayoutKeys(L_, cache_, program.layout());
  ++depth_;
  const bool ok = WriteFields<false>(table, program, lua_gettop(L_));
  --depth_;
  lua_pop(L_, 1);
  return ok;
}

bool ProtocolWriter::WriteList(const LayoutStep& step, int list, int type) {
  const ProtocolItem& item = *step.item;
  if (type != LUA_TTABLE) return Fail(Fault::kNoList, item, 0, type);
  const lua_Unsigned count = lua_rawlen(L_, list);
  if (count > 0xFFFF) return Fail(Fault::kListTooLong, item, 0, LUA_TTABLE);
  if (end_ - out_ < 2) return Fail(Fault::kBufferFull, item, 0, LUA_TNONE);
  ProtocolConver::Store(out_, static_cast<std::uint16_t>(count));
  out_ += 2;
  const auto last = static_cast<lua_Integer>(count);
  if (step.element == StepCode::kMissingStruct) {
    FindStruct(nullptr, item.type());  // logs the name; the count goes out without elements
    return true;
  }
  if (step.element != StepCode::kStruct) {
    luaL_checkstack(L_, 2, "protocol encode");
    std::uint8_t* out = out_;
    bool ok = true;
    for (lua_Integer index = 1; ok && index <= last; ++index) {
      const int elementType = lua_rawgeti(L_, list, index);
      ok = PutValue(step.element, step, out, list + 1, elementType, index);
      lua_settop(L_, list);
    }
    out_ = out;
    return ok;
  }
  const LayoutProgram& element = *step.child;
  const int fields = element.fields();
  if (fields == 0) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, item, 1, LUA_TTABLE);
  // The element layout's keys are put on the stack once for the whole list, where each field
  // copies its key from; above them each element and its values.
  luaL_checkstack(L_, 2 * fields + 5, "protocol encode");
  PushLayoutKeys(L_, cache_, element.layout());
  const int keys = list + 1;
  for (int i = 1; i <= fields; ++i) lua_rawgeti(L_, keys, i);
  const int table = keys + fields + 1;
  bool ok = true;
  ++depth_;
  for (lua_Integer index = 1; ok && index <= last; ++index) {
    const int elementType = lua_rawgeti(L_, list, index);
    if (elementType == LUA_TTABLE) {
      ok = WriteFields<true>(table, element, keys);
    } else if (elementType != LUA_TNIL) {
      ok = Fail(Fault::kNotTable, item, index, elementType);
    }
    lua_settop(L_, table - 1);
  }
  --depth_;
  lua_settop(L_, list);
  return ok;
}

bool ProtocolWriter::PutText(StepCode code, std::uint8_t*& out, int value, int type, const LayoutStep& step,
                             lua_Integer element) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L_, value, &length);  // null unless a string or a number
  if (text == nullptr) {
    return Fail(type == LUA_TNIL || type == LUA_TNONE ? Fault::kNilText : Fault::kNotText, *step.item, element, type);
  }
  if (code == StepCode::kString) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text), length);
    if (!IsAscii(bytes.data(), bytes.size()) && !IsValidUtf8(bytes)) {
      // A text goes out as UTF-8: the value is replaced by its well-formed copy on the stack.
      luaL_checkstack(L_, 2, "protocol encode");
      PushUtf8Text(L_, bytes);
      lua_replace(L_, value);
      text = lua_tolstring(L_, value, &length);
    }
  }
  if (length > 0xFFFF || static_cast<std::size_t>(end_ - out) < 2 + length) {
    return Fail(Fault::kBufferFull, *step.item, element, LUA_TSTRING);
  }
  ProtocolConver::Store(out, static_cast<std::uint16_t>(length));
  if (length != 0) std::memcpy(out + 2, text, length);
  out += 2 + length;
  return true;
}

[[gnu::cold]] bool ProtocolWriter::Fail(Fault fault, const ProtocolItem& item, lua_Integer element, int luaType) {
  error_ = Error{fault, &item, element, luaType};
  return false;
}

std::string ProtocolWriter::Describe(const Error& pError) {
  if (pError.item == nullptr) return "encode failed";
  const ProtocolItem& item = *pError.item;
  if (pError.fault == Fault::kNilText) {
    return Format("字段{0}==null， 类型{1}", item.name(), item.type()).value_or("");
  }
  std::string where = "field '" + item.name() + "' (" + item.NoteType() + ")";
  if (pError.element != 0) where += Format(" element #{0}", pError.element).value_or("");
  const char* found = LuaTypeName(pError.luaType);
  switch (pError.fault) {
    case Fault::kNotInteger: return where + ": integer expected, got " + found;
    case Fault::kNotNumber: return where + ": number expected, got " + found;
    case Fault::kNotBoolean: return where + ": boolean expected, got " + found;
    case Fault::kNotText: return where + ": string expected, got " + found;
    case Fault::kNotTable: return where + ": table expected, got " + found;
    case Fault::kNoList: return where + ": list table expected, got " + found;
    case Fault::kListTooLong: return where + ": more than 65535 elements";
    case Fault::kBufferFull: return where + ": payload exceeds 2048 bytes";
    case Fault::kTooDeep: return where + ": structures nested deeper than 64 levels";
    default: return where;
  }
}

}  // namespace kingdoms
