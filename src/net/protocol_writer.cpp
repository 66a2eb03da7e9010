#include "net/protocol_writer.h"

#include <algorithm>
#include <cstring>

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

// The per-value steps are inlined into the loops that call them: a field costs one raw table
// read, one conversion and one store.
template <typename T>
[[gnu::always_inline]] inline bool ProtocolWriter::Put(T value, const ProtocolItem& item, lua_Integer element) {
  std::size_t at = 0;
  if (!ProtocolConver::SetNumber(std::span<std::uint8_t>(out_, end_), at, value)) {
    return Fail(Fault::kBufferFull, item, element, LUA_TNONE);
  }
  out_ += sizeof(T);
  return true;
}

// The integer kinds come first, in pairs of one width: 1, 2, 4 and 8 bytes.
static_assert(static_cast<int>(ProtocolKind::kUInt8) == 0 && static_cast<int>(ProtocolKind::kInt8) == 1 &&
              static_cast<int>(ProtocolKind::kUInt16) == 2 && static_cast<int>(ProtocolKind::kInt16) == 3 &&
              static_cast<int>(ProtocolKind::kUInt32) == 4 && static_cast<int>(ProtocolKind::kInt32) == 5 &&
              static_cast<int>(ProtocolKind::kUInt64) == 6 && static_cast<int>(ProtocolKind::kInt64) == 7);

[[gnu::always_inline]] inline bool ProtocolWriter::PutInteger(lua_Integer number, std::size_t width,
                                                              const ProtocolItem& item, lua_Integer element) {
  const auto room = static_cast<std::size_t>(end_ - out_);
  if (room >= 8) {
    // One 8-byte store whatever the width: the bytes past the field are zeros, written where
    // nothing has been written yet (fields are written in order).
    const std::uint64_t wire = __builtin_bswap64(static_cast<std::uint64_t>(number) << (64 - 8 * width));
    std::memcpy(out_, &wire, 8);
  } else if (room >= width) {
    for (std::size_t i = width; i-- > 0;) {
      out_[i] = static_cast<std::uint8_t>(number);
      number = static_cast<lua_Integer>(static_cast<std::uint64_t>(number) >> 8);
    }
  } else {
    return Fail(Fault::kBufferFull, item, element, LUA_TNONE);
  }
  out_ += width;
  return true;
}

[[gnu::always_inline]] inline bool ProtocolWriter::SetBaseDataToByte(int value, int type, const ProtocolItem& pItem,
                                                                     lua_Integer pIndex) {
  const ProtocolKind kind = pItem.kind();
  // Integers, the most common fields, take one path for every width (bool list elements too).
  if (kind <= ProtocolKind::kInt64 || (kind == ProtocolKind::kBool && pIndex != 0)) {
    int isInteger = 0;
    const lua_Integer number = lua_tointegerx(L_, value, &isInteger);
    if (isInteger == 0) return Fail(Fault::kNotInteger, pItem, pIndex, type);
    const std::size_t width = kind == ProtocolKind::kBool ? 1 : std::size_t{1} << (static_cast<int>(kind) >> 1);
    return PutInteger(number, width, pItem, pIndex);
  }
  switch (kind) {
    case ProtocolKind::kFloat32:
    case ProtocolKind::kFloat64:
    case ProtocolKind::kFloat: {
      int isNumber = 0;
      const lua_Number number = lua_tonumberx(L_, value, &isNumber);
      if (isNumber == 0) return Fail(Fault::kNotNumber, pItem, pIndex, type);
      if (kind == ProtocolKind::kFloat32) return Put(static_cast<float>(number), pItem, pIndex);
      return Put(static_cast<double>(number), pItem, pIndex);
    }
    case ProtocolKind::kBool:
      if (type != LUA_TBOOLEAN) return Fail(Fault::kNotBoolean, pItem, pIndex, type);
      return Put(static_cast<std::uint8_t>(lua_toboolean(L_, value) ? 1 : 0), pItem, pIndex);
    case ProtocolKind::kString:
    case ProtocolKind::kBinary:
      return PutText(value, type, pItem, pIndex);
    case ProtocolKind::kStruct: {
      // Resolved before the value is looked at, so that a missing structure is always logged.
      const Protocol* layout = StructLayout(pItem);
      if (layout == nullptr || type == LUA_TNIL) return true;
      if (type != LUA_TTABLE) return Fail(Fault::kNotTable, pItem, pIndex, type);
      return WriteStruct(value, *layout);
    }
    default:
      return true;
  }
}

ProtocolWriter::ProtocolWriter(lua_State* L, const ProtocolMgr& pMgr, std::span<std::uint8_t> pBytes,
                               std::size_t& pOffset, int pCache)
    : L_(L),
      mgr_(pMgr),
      begin_(pBytes.data()),
      out_(pBytes.data() + std::min(pOffset, pBytes.size())),
      end_(pBytes.data() + pBytes.size()),
      offset_(pOffset),
      cache_(pCache) {}

bool ProtocolWriter::SetLuaTableToProtocol(int pLuaTable, const Protocol* pProtocol) {
  if (pProtocol == nullptr || !lua_istable(L_, pLuaTable)) return true;
  const bool ok = WriteStruct(lua_absindex(L_, pLuaTable), *pProtocol);
  offset_ = static_cast<std::size_t>(out_ - begin_);
  return ok;
}

bool ProtocolWriter::WriteStruct(int table, const Protocol& layout) {
  if (layout.items().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, layout.items().front(), 0, LUA_TTABLE);
  luaL_checkstack(L_, 4, "protocol encode");
  PushLayoutKeys(L_, cache_, layout);
  const bool ok = WriteTable(table, layout, lua_gettop(L_), 0);
  lua_pop(L_, 1);
  return ok;
}

const Protocol* ProtocolWriter::StructLayout(const ProtocolItem& item) const {
  return item.childProtocol() != nullptr ? item.childProtocol() : mgr_.GetStruct(item.type());
}

// REQUIRES: `keys` holds the layout's key sequence. The values of the fields stay on the stack
// until the table is done (one pop instead of one per field).
bool ProtocolWriter::WriteTable(int table, const Protocol& layout, int keys, int firstKey) {
  const ProtocolItem* const items = layout.items().data();
  const int count = static_cast<int>(layout.items().size());
  luaL_checkstack(L_, count + 2, "protocol encode");
  const int top = lua_gettop(L_);
  ++depth_;
  bool ok = true;
  for (int i = 0; ok && i < count; ++i) {
    const ProtocolItem& item = items[i];
    if (firstKey != 0) {
      lua_pushvalue(L_, firstKey + i);
    } else {
      lua_rawgeti(L_, keys, i + 1);
    }
    // Fields are read as Lua reads them: a member the table gets through __index counts.
    const int type = lua_gettable(L_, table);
    if (item.isArray()) {
      ok = SetLuaListToProtocol(top + 1 + i, type, item);
    } else {
      ok = SetBaseDataToByte(top + 1 + i, type, item, 0);
    }
  }
  lua_settop(L_, top);
  --depth_;
  return ok;
}

bool ProtocolWriter::SetLuaListToProtocol(int list, int type, const ProtocolItem& pItem) {
  if (type != LUA_TTABLE) return Fail(Fault::kNoList, pItem, 0, type);
  const lua_Unsigned count = lua_rawlen(L_, list);
  if (count > 0xFFFF) return Fail(Fault::kListTooLong, pItem, 0, LUA_TTABLE);
  if (!Put(static_cast<std::uint16_t>(count), pItem, 0)) return false;
  const auto last = static_cast<lua_Integer>(count);
  if (pItem.kind() != ProtocolKind::kStruct) {
    luaL_checkstack(L_, 2, "protocol encode");
    for (lua_Integer index = 1; index <= last; ++index) {
      const int elementType = lua_rawgeti(L_, list, index);
      const bool ok = SetBaseDataToByte(list + 1, elementType, pItem, index);
      lua_settop(L_, list);
      if (!ok) return false;
    }
    return true;
  }
  const Protocol* layout = StructLayout(pItem);
  if (layout == nullptr || layout->items().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, pItem, 1, LUA_TTABLE);
  // The element layout's keys are put on the stack once for the whole list, where each field
  // copies its key from.
  const int fields = static_cast<int>(layout->items().size());
  luaL_checkstack(L_, fields + 5, "protocol encode");
  PushLayoutKeys(L_, cache_, *layout);
  const int keys = list + 1;
  for (int i = 1; i <= fields; ++i) lua_rawgeti(L_, keys, i);
  const int firstKey = keys + 1;
  const int element = keys + fields + 1;
  bool ok = true;
  for (lua_Integer index = 1; ok && index <= last; ++index) {
    const int elementType = lua_rawgeti(L_, list, index);
    if (elementType == LUA_TTABLE) {
      ok = WriteTable(element, *layout, keys, firstKey);
    } else if (elementType != LUA_TNIL) {
      ok = Fail(Fault::kNotTable, pItem, index, elementType);
    }
    lua_settop(L_, element - 1);
  }
  lua_settop(L_, list);
  return ok;
}

bool ProtocolWriter::PutText(int value, int type, const ProtocolItem& item, lua_Integer element) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L_, value, &length);  // null unless a string or a number
  if (text == nullptr) {
    return Fail(type == LUA_TNIL || type == LUA_TNONE ? Fault::kNilText : Fault::kNotText, item, element, type);
  }
  if (item.kind() == ProtocolKind::kString) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text), length);
    if (!IsValidUtf8(bytes)) {
      // A text goes out as UTF-8: the value is replaced by its well-formed copy on the stack.
      luaL_checkstack(L_, 2, "protocol encode");
      PushUtf8Text(L_, bytes);
      lua_replace(L_, value);
      text = lua_tolstring(L_, value, &length);
    }
  }
  if (length > 0xFFFF || static_cast<std::size_t>(end_ - out_) < 2 + length) {
    return Fail(Fault::kBufferFull, item, element, LUA_TSTRING);
  }
  out_[0] = static_cast<std::uint8_t>(length >> 8);
  out_[1] = static_cast<std::uint8_t>(length);
  if (length != 0) std::memcpy(out_ + 2, text, length);
  out_ += 2 + length;
  return true;
}

bool ProtocolWriter::Fail(Fault fault, const ProtocolItem& item, lua_Integer element, int luaType) {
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
