#include "net/protocol_reader.h"

#include "diagnostics/format.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_mgr.h"
#include "net/utf8_text.h"

namespace kingdoms {

ProtocolReader::ProtocolReader(lua_State* L, const ProtocolMgr& pMgr, std::span<const std::uint8_t> pBytes,
                               std::size_t& pOffset, int pCache, std::size_t pMaxValues)
    : L_(L), mgr_(pMgr), bytes_(pBytes), offset_(pOffset), cache_(pCache), budget_(pMaxValues) {}

bool ProtocolReader::SetItemToLuaTable(int pLuaTable, const Protocol* pProtocol) {
  if (pProtocol == nullptr) return true;
  return ReadStruct(lua_absindex(L_, pLuaTable), *pProtocol);
}

bool ProtocolReader::ReadStruct(int table, const Protocol& layout) {
  if (layout.items().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, layout.items().front(), 0);
  luaL_checkstack(L_, 5, "protocol decode");
  PushLayoutKeys(L_, cache_, layout);
  const bool ok = ReadTable(table, layout, lua_gettop(L_));
  lua_pop(L_, 1);
  return ok;
}

// REQUIRES: `keys` holds the layout's key sequence; 4 free slots.
bool ProtocolReader::ReadTable(int table, const Protocol& layout, int keys) {
  const auto& items = layout.items();
  if (!Charge(items.size())) return Fail(Fault::kTooManyValues, items.front(), 0);
  ++depth_;
  bool ok = true;
  for (std::size_t i = 0; ok && i < items.size(); ++i) {
    const ProtocolItem& item = items[i];
    lua_rawgeti(L_, keys, static_cast<lua_Integer>(i + 1));
    Read read = Read::kPushed;
    if (item.isArray()) {
      read = SetBaseListToTable(item) ? Read::kPushed : Read::kFailed;
    } else {
      const Protocol* structLayout = nullptr;
      if (item.kind() == ProtocolKind::kStruct) {
        structLayout = item.childProtocol() != nullptr ? item.childProtocol() : mgr_.GetStruct(item.type());
      }
      read = SetBaseValueToTable(item, structLayout, 0);
    }
    if (read == Read::kPushed) {
      lua_rawset(L_, table);
    } else {
      lua_pop(L_, 1);
      ok = read == Read::kNothing;
    }
  }
  --depth_;
  return ok;
}

bool ProtocolReader::SetBaseListToTable(const ProtocolItem& pItem) {
  std::int16_t count = 0;
  if (!Get(count, pItem, 0)) return false;
  if (count < 0) {
    Fail(Fault::kNegativeCount, pItem, 0);
    error_.count = count;
    return false;
  }
  if (!Charge(static_cast<std::size_t>(count))) {
    Fail(Fault::kTooManyValues, pItem, 0);
    error_.count = count;
    return false;
  }
  const Protocol* layout = nullptr;
  if (pItem.kind() == ProtocolKind::kStruct) {
    layout = pItem.childProtocol() != nullptr ? pItem.childProtocol() : mgr_.GetStruct(pItem.type());
    if (layout == nullptr) {
      lua_newtable(L_);
      return true;
    }
  }
  lua_createtable(L_, count, 0);
  const int list = lua_gettop(L_);
  if (layout != nullptr && !layout->items().empty()) {
    // The element layout's keys are pushed once for the whole list.
    if (depth_ >= kMaxDepth) return FailAndPop(Fault::kTooDeep, pItem, 1);
    luaL_checkstack(L_, 6, "protocol decode");
    PushLayoutKeys(L_, cache_, *layout);
    const int keys = list + 1;
    const int fields = static_cast<int>(layout->items().size());
    for (lua_Integer index = 1; index <= count; ++index) {
      lua_createtable(L_, 0, fields);
      if (!ReadTable(keys + 1, *layout, keys)) {
        lua_settop(L_, list - 1);
        return false;
      }
      lua_rawseti(L_, list, index);
    }
    lua_pop(L_, 1);
    return true;
  }
  for (lua_Integer index = 1; index <= count; ++index) {
    const Read read = SetBaseValueToTable(pItem, layout, index);
    if (read == Read::kFailed) {
      lua_pop(L_, 1);
      return false;
    }
    if (read == Read::kPushed) lua_rawseti(L_, list, index);
  }
  return true;
}

bool ProtocolReader::FailAndPop(Fault fault, const ProtocolItem& item, lua_Integer element) {
  lua_pop(L_, 1);
  return Fail(fault, item, element);
}

ProtocolReader::Read ProtocolReader::SetBaseValueToTable(const ProtocolItem& pItem, const Protocol* structLayout,
                                                         lua_Integer pIndex) {
  auto pushInteger = [&](auto value) {
    if (!Get(value, pItem, pIndex)) return Read::kFailed;
    lua_pushinteger(L_, static_cast<lua_Integer>(value));
    return Read::kPushed;
  };
  auto pushNumber = [&](auto value) {
    if (!Get(value, pItem, pIndex)) return Read::kFailed;
    lua_pushnumber(L_, static_cast<lua_Number>(value));
    return Read::kPushed;
  };
  switch (pItem.kind()) {
    case ProtocolKind::kUInt8: return pushInteger(std::uint8_t{});
    case ProtocolKind::kInt8: return pushInteger(std::int8_t{});
    case ProtocolKind::kUInt16: return pushInteger(std::uint16_t{});
    case ProtocolKind::kInt16: return pushInteger(std::int16_t{});
    case ProtocolKind::kUInt32: return pushInteger(std::uint32_t{});
    case ProtocolKind::kInt32: return pushInteger(std::int32_t{});
    case ProtocolKind::kUInt64: return pushInteger(std::uint64_t{});
    case ProtocolKind::kInt64: return pushInteger(std::int64_t{});
    case ProtocolKind::kFloat32: return pushNumber(float{});
    case ProtocolKind::kFloat64: return pushNumber(double{});
    case ProtocolKind::kFloat: return pIndex != 0 ? pushNumber(float{}) : pushNumber(double{});
    case ProtocolKind::kBool: {
      std::uint8_t byte = 0;
      if (!Get(byte, pItem, pIndex)) return Read::kFailed;
      lua_pushboolean(L_, byte != 0);
      return Read::kPushed;
    }
    case ProtocolKind::kString:
    case ProtocolKind::kBinary: {
      std::span<const std::uint8_t> run;
      if (!ProtocolConver::GetBinary(bytes_, offset_, run)) {
        Fail(Fault::kShort, pItem, pIndex);
        return Read::kFailed;
      }
      if (pItem.kind() == ProtocolKind::kString) {
        PushUtf8Text(L_, run);
      } else {
        lua_pushlstring(L_, reinterpret_cast<const char*>(run.data()), run.size());
      }
      return Read::kPushed;
    }
    case ProtocolKind::kStruct:
      return PushStruct(structLayout, pItem, pIndex);
  }
  return Read::kNothing;
}

ProtocolReader::Read ProtocolReader::PushStruct(const Protocol* layout, const ProtocolItem& item,
                                                lua_Integer element) {
  if (layout == nullptr) return Read::kNothing;
  lua_createtable(L_, 0, static_cast<int>(layout->items().size()));
  if (!ReadStruct(lua_gettop(L_), *layout)) {
    lua_pop(L_, 1);
    if (error_.item == nullptr) Fail(Fault::kShort, item, element);
    return Read::kFailed;
  }
  return Read::kPushed;
}

template <typename T>
bool ProtocolReader::Get(T& value, const ProtocolItem& item, lua_Integer element) {
  if (ProtocolConver::GetNumber(bytes_, offset_, value)) return true;
  return Fail(Fault::kShort, item, element);
}

bool ProtocolReader::Fail(Fault fault, const ProtocolItem& item, lua_Integer element) {
  error_ = Error{fault, &item, element, offset_, 0};
  return false;
}

std::string ProtocolReader::Describe(const Error& pError, std::size_t pPayloadSize) {
  if (pError.item == nullptr) return "decode failed";
  const ProtocolItem& item = *pError.item;
  std::string where = "field '" + item.name() + "' (" + item.NoteType() + ")";
  if (pError.element != 0) where += Format(" element #{0}", pError.element).value_or("");
  switch (pError.fault) {
    case Fault::kShort:
      return Format("payload of {0} bytes too short at {1}, offset {2}", pPayloadSize, where, pError.offset)
          .value_or("");
    case Fault::kNegativeCount:
      return Format("negative list count {0} at {1}", pError.count, where).value_or("");
    case Fault::kTooDeep:
      return "structures nested deeper than 64 levels at " + where;
    case Fault::kTooManyValues:
      return Format("payload of {0} bytes decodes into more than {1} values at {2}", pPayloadSize,
                    ProtocolMgr::MaxDecodedValues(pPayloadSize), where)
          .value_or("");
    default:
      return where;
  }
}

}  // namespace kingdoms
