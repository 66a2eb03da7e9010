#include "net/protocol_writer.h"

#include "diagnostics/format.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_mgr.h"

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

template <typename T>
bool ProtocolWriter::Put(T value, const ProtocolItem& item, lua_Integer element) {
  if (ProtocolConver::SetNumber(bytes_, offset_, value)) return true;
  return Fail(Fault::kBufferFull, item, element, LUA_TNONE);
}

ProtocolWriter::ProtocolWriter(lua_State* L, const ProtocolMgr& pMgr, std::span<std::uint8_t> pBytes,
                               std::size_t& pOffset, int pCache)
    : L_(L), mgr_(pMgr), bytes_(pBytes), offset_(pOffset), cache_(pCache) {}

bool ProtocolWriter::SetLuaTableToProtocol(int pLuaTable, const Protocol* pProtocol) {
  if (pProtocol == nullptr || !lua_istable(L_, pLuaTable)) return true;
  return WriteStruct(lua_absindex(L_, pLuaTable), *pProtocol);
}

bool ProtocolWriter::WriteStruct(int table, const Protocol& layout) {
  if (layout.items().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, layout.items().front(), 0, LUA_TTABLE);
  luaL_checkstack(L_, 4, "protocol encode");
  PushLayoutKeys(L_, cache_, layout);
  const bool ok = WriteTable(table, layout, lua_gettop(L_));
  lua_pop(L_, 1);
  return ok;
}

// REQUIRES: `keys` holds the layout's key sequence. The values of the fields stay on the stack
// until the table is done (one pop instead of one per field).
bool ProtocolWriter::WriteTable(int table, const Protocol& layout, int keys) {
  const auto& items = layout.items();
  luaL_checkstack(L_, static_cast<int>(items.size()) + 2, "protocol encode");
  const int top = lua_gettop(L_);
  ++depth_;
  bool ok = true;
  for (std::size_t i = 0; ok && i < items.size(); ++i) {
    lua_rawgeti(L_, keys, static_cast<lua_Integer>(i + 1));
    lua_rawget(L_, table);
    const int value = top + 1 + static_cast<int>(i);
    const ProtocolItem& item = items[i];
    if (item.isArray()) {
      ok = SetLuaListToProtocol(value, item);
    } else {
      const Protocol* structLayout = nullptr;
      if (item.kind() == ProtocolKind::kStruct) {
        structLayout = item.childProtocol() != nullptr ? item.childProtocol() : mgr_.GetStruct(item.type());
      }
      ok = SetBaseDataToByte(value, item, structLayout, 0);
    }
  }
  lua_settop(L_, top);
  --depth_;
  return ok;
}

bool ProtocolWriter::SetLuaListToProtocol(int list, const ProtocolItem& pItem) {
  if (!lua_istable(L_, list)) return Fail(Fault::kNoList, pItem, 0, lua_type(L_, list));
  const lua_Unsigned count = lua_rawlen(L_, list);
  if (count > 0xFFFF) return Fail(Fault::kListTooLong, pItem, 0, LUA_TTABLE);
  if (!Put(static_cast<std::uint16_t>(count), pItem, 0)) return false;
  if (pItem.kind() != ProtocolKind::kStruct) {
    luaL_checkstack(L_, 2, "protocol encode");
    for (lua_Integer index = 1; index <= static_cast<lua_Integer>(count); ++index) {
      lua_rawgeti(L_, list, index);
      const bool ok = SetBaseDataToByte(list + 1, pItem, nullptr, index);
      lua_settop(L_, list);
      if (!ok) return false;
    }
    return true;
  }
  const Protocol* layout = pItem.childProtocol() != nullptr ? pItem.childProtocol() : mgr_.GetStruct(pItem.type());
  if (layout == nullptr || layout->items().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, pItem, 1, LUA_TTABLE);
  // The element layout's keys are pushed once for the whole list.
  luaL_checkstack(L_, 5, "protocol encode");
  PushLayoutKeys(L_, cache_, *layout);
  const int keys = list + 1;
  const int element = list + 2;
  bool ok = true;
  for (lua_Integer index = 1; ok && index <= static_cast<lua_Integer>(count); ++index) {
    const int type = lua_rawgeti(L_, list, index);
    if (type == LUA_TTABLE) {
      ok = WriteTable(element, *layout, keys);
    } else if (type != LUA_TNIL) {
      ok = Fail(Fault::kNotTable, pItem, index, type);
    }
    lua_settop(L_, keys);
  }
  lua_settop(L_, list);
  return ok;
}

bool ProtocolWriter::SetBaseDataToByte(int value, const ProtocolItem& pItem, const Protocol* structLayout,
                                       lua_Integer pIndex) {
  switch (pItem.kind()) {
    case ProtocolKind::kUInt8:
    case ProtocolKind::kInt8:
      return PutInteger<std::uint8_t>(value, pItem, pIndex);
    case ProtocolKind::kUInt16:
    case ProtocolKind::kInt16:
      return PutInteger<std::uint16_t>(value, pItem, pIndex);
    case ProtocolKind::kUInt32:
    case ProtocolKind::kInt32:
      return PutInteger<std::uint32_t>(value, pItem, pIndex);
    case ProtocolKind::kUInt64:
    case ProtocolKind::kInt64:
      return PutInteger<std::uint64_t>(value, pItem, pIndex);
    case ProtocolKind::kFloat32:
    case ProtocolKind::kFloat64:
    case ProtocolKind::kFloat: {
      int isNumber = 0;
      const lua_Number number = lua_tonumberx(L_, value, &isNumber);
      if (isNumber == 0) return Fail(Fault::kNotNumber, pItem, pIndex, lua_type(L_, value));
      if (pItem.kind() == ProtocolKind::kFloat32) return Put(static_cast<float>(number), pItem, pIndex);
      return Put(static_cast<double>(number), pItem, pIndex);
    }
    case ProtocolKind::kBool:
      if (pIndex != 0) return PutInteger<std::uint8_t>(value, pItem, pIndex);
      if (!lua_isboolean(L_, value)) return Fail(Fault::kNotBoolean, pItem, pIndex, lua_type(L_, value));
      return Put(static_cast<std::uint8_t>(lua_toboolean(L_, value) ? 1 : 0), pItem, pIndex);
    case ProtocolKind::kString:
    case ProtocolKind::kBinary:
      return PutText(value, pItem, pIndex);
    case ProtocolKind::kStruct:
      if (structLayout == nullptr || lua_isnil(L_, value)) return true;
      if (!lua_istable(L_, value)) return Fail(Fault::kNotTable, pItem, pIndex, lua_type(L_, value));
      return WriteStruct(value, *structLayout);
  }
  return true;
}

template <typename T>
bool ProtocolWriter::PutInteger(int value, const ProtocolItem& item, lua_Integer element) {
  int isInteger = 0;
  const lua_Integer number = lua_tointegerx(L_, value, &isInteger);
  if (isInteger == 0) return Fail(Fault::kNotInteger, item, element, lua_type(L_, value));
  return Put(static_cast<T>(number), item, element);
}

bool ProtocolWriter::PutText(int value, const ProtocolItem& item, lua_Integer element) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L_, value, &length);  // null unless a string or a number
  if (text == nullptr) {
    const int type = lua_type(L_, value);
    return Fail(type == LUA_TNIL || type == LUA_TNONE ? Fault::kNilText : Fault::kNotText, item, element, type);
  }
  if (length > 0xFFFF) return Fail(Fault::kBufferFull, item, element, LUA_TSTRING);
  if (!Put(static_cast<std::uint16_t>(length), item, element)) return false;
  if (!ProtocolConver::AddToBytes(bytes_, offset_, {reinterpret_cast<const std::uint8_t*>(text), length})) {
    return Fail(Fault::kBufferFull, item, element, LUA_TSTRING);
  }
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
