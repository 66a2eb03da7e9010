#include "net/protocol_reader.h"

#include <algorithm>
#include <vector>

#include "diagnostics/format.h"
#include "net/layout_keys.h"
#include "net/protocol_conver.h"
#include "net/protocol_mgr.h"
#include "net/utf8_text.h"

namespace kingdoms {

ProtocolReader::ProtocolReader(lua_State* L, std::span<const std::uint8_t> pBytes, std::size_t& pOffset, int pCache,
                               std::size_t pMaxValues)
    : L_(L),
      begin_(pBytes.data()),
      end_(pBytes.data() + pBytes.size()),
      at_(pBytes.data() + std::min(pOffset, pBytes.size())),
      offset_(pOffset),
      cache_(pCache),
      budget_(pMaxValues) {}

bool ProtocolReader::SetItemToLuaTable(int pLuaTable, const LayoutProgram* pProgram) {
  if (pProgram == nullptr) return true;
  const bool ok = ReadStruct(lua_absindex(L_, pLuaTable), *pProgram);
  offset_ = static_cast<std::size_t>(at_ - begin_);
  return ok;
}

// kList: the tables are the `count` elements of the list at stack index `target`, each a new
// table made on top and stored at its index, their keys in the slots after `keys` (charged: the
// budget holds their fields already); otherwise the one table at stack index `target`, its keys
// the sequence at `keys`. The read position stays in a local for the whole loop; a run start
// checks the room for its whole run and then reads its own value as any step of the run does.
// REQUIRES: the program has steps; the depth counts the tables; 4 free slots, and for a list
// room for the element on top. On failure the values it pushed may stay on the stack.
template <bool kList>
[[gnu::noinline]] bool ProtocolReader::ReadTables(const LayoutProgram& program, int keys, int target,
                                                  lua_Integer count, bool charged) {
  lua_State* const L = L_;
  const std::uint8_t* at = at_;
  const std::uint8_t* const end = end_;
  const LayoutStep* const first = program.steps().data();
  const int fields = program.fields();
  // A list element is the table below its key and value; one table is at `target`.
  const int table = kList ? -3 : target;
  for (lua_Integer index = 1; !kList || index <= count; ++index) {
    if constexpr (kList) {
      if (!charged && !Charge(static_cast<std::size_t>(fields))) return Fail(Fault::kTooManyValues, *first->item, 0);
      lua_createtable(L, 0, fields);
    }
    for (const LayoutStep* step = first; step->dispatch != kEndOfFields; ++step) {
      if constexpr (kList) {
        lua_pushvalue(L, keys + static_cast<int>(step->key));
      } else {
        lua_rawgeti(L, keys, step->key);
      }
#define KINGDOMS_FIXED_STEP(code, read)                                    \
  case Dispatch(code, true):                                               \
    if (static_cast<std::size_t>(end - at) < step->run) {                  \
      at_ = at;                                                            \
      return FailInRun(step);                                              \
    }                                                                      \
    [[fallthrough]];                                                       \
  case Dispatch(code, false):                                              \
    read;                                                                  \
    break;
      switch (step->dispatch) {
        KINGDOMS_FIXED_STEP(StepCode::kUInt8, lua_pushinteger(L, at[0]); at += 1)
        KINGDOMS_FIXED_STEP(StepCode::kInt8, lua_pushinteger(L, static_cast<std::int8_t>(at[0])); at += 1)
        KINGDOMS_FIXED_STEP(StepCode::kUInt16, lua_pushinteger(L, ProtocolConver::Load<std::uint16_t>(at)); at += 2)
        KINGDOMS_FIXED_STEP(StepCode::kInt16, lua_pushinteger(L, ProtocolConver::Load<std::int16_t>(at)); at += 2)
        KINGDOMS_FIXED_STEP(StepCode::kUInt32, lua_pushinteger(L, ProtocolConver::Load<std::uint32_t>(at)); at += 4)
        KINGDOMS_FIXED_STEP(StepCode::kInt32, lua_pushinteger(L, ProtocolConver::Load<std::int32_t>(at)); at += 4)
        KINGDOMS_FIXED_STEP(StepCode::kUInt64, lua_pushinteger(L, ProtocolConver::Load<std::int64_t>(at)); at += 8)
        KINGDOMS_FIXED_STEP(StepCode::kInt64, lua_pushinteger(L, ProtocolConver::Load<std::int64_t>(at)); at += 8)
        KINGDOMS_FIXED_STEP(StepCode::kFloat32, lua_pushnumber(L, ProtocolConver::Load<float>(at)); at += 4)
        KINGDOMS_FIXED_STEP(StepCode::kFloat64, lua_pushnumber(L, ProtocolConver::Load<double>(at)); at += 8)
        KINGDOMS_FIXED_STEP(StepCode::kFloat, lua_pushnumber(L, ProtocolConver::Load<double>(at)); at += 8)
        KINGDOMS_FIXED_STEP(StepCode::kBool, lua_pushboolean(L, at[0] != 0); at += 1)
#undef KINGDOMS_FIXED_STEP
        case Dispatch(StepCode::kString, false):
        case Dispatch(StepCode::kBinary, false): {
          const auto room = static_cast<std::size_t>(end - at);
          const std::size_t length = room >= 2 ? ProtocolConver::Load<std::uint16_t>(at) : 0;
          if (room < 2 || room - 2 < length) {
            at_ = at;
            return Fail(Fault::kShort, *step->item, 0);
          }
          const std::uint8_t* text = at + 2;
          if (step->code == StepCode::kBinary || IsAscii(text, length)) {
            lua_pushlstring(L, reinterpret_cast<const char*>(text), length);
          } else {
            PushUtf8Text(L, std::span<const std::uint8_t>(text, length));
          }
          at = text + length;
          break;
        }
        case Dispatch(StepCode::kStruct, false):
          at_ = at;
          if (!PushStruct(*step, 0)) return false;
          at = at_;
          break;
        case Dispatch(StepCode::kList, false):
          at_ = at;
          if (!ReadList(*step)) return false;
          at = at_;
          break;
        default:  // kMissingStruct: nothing is read or stored; the name is logged
          FindStruct(nullptr, step->item->type());
          lua_pop(L, 1);
          continue;
      }
      lua_rawset(L, table);
    }
    if constexpr (!kList) break;
    lua_rawseti(L, target, index);
  }
  at_ = at;
  return true;
}

bool ProtocolReader::ReadStruct(int table, const LayoutProgram& program) {
  if (program.steps().empty()) return true;
  if (depth_ >= kMaxDepth) return Fail(Fault::kTooDeep, *program.steps().front().item, 0);
  luaL_checkstack(L_, 5, "protocol decode");
  PushLayoutKeys(L_, cache_, program.layout());
  if (!Charge(static_cast<std::size_t>(program.fields()))) {
    lua_pop(L_, 1);
    return Fail(Fault::kTooManyValues, *program.steps().front().item, 0);
  }
  ++depth_;
  const int keys = lua_gettop(L_);
  const bool ok = ReadTables<false>(program, keys, table, 0, false);
  --depth_;
  lua_settop(L_, keys - 1);
  return ok;
}

bool ProtocolReader::FailInRun(const LayoutStep* step) {
  const std::uint8_t* at = at_;
  for (;; ++step) {
    const std::uint32_t width = FixedWidth(step->code);
    if (static_cast<std::size_t>(end_ - at) < width) break;
    at += width;
  }
  at_ = at;
  return Fail(Fault::kShort, *step->item, 0);
}

bool ProtocolReader::ReadList(const LayoutStep& step) {
  const ProtocolItem& item = *step.item;
  if (end_ - at_ < 2) return Fail(Fault::kShort, item, 0);
  const auto count = ProtocolConver::Load<std::int16_t>(at_);
  at_ += 2;
  if (count < 0 || !Charge(static_cast<std::size_t>(count))) {
    Fail(count < 0 ? Fault::kNegativeCount : Fault::kTooManyValues, item, 0);
    error_.count = count;
    return false;
  }
  if (step.element == StepCode::kMissingStruct) {
    FindStruct(nullptr, item.type());  // logs the name; the list stays empty
    lua_newtable(L_);
    return true;
  }
  lua_createtable(L_, count, 0);
  const int list = lua_gettop(L_);
  switch (step.element) {
    case StepCode::kStruct: {
      const LayoutProgram& element = *step.child;
      const int fields = element.fields();
      if (fields == 0) {
        for (lua_Integer index = 1; index <= count; ++index) {
          lua_createtable(L_, 0, 0);
          lua_rawseti(L_, list, index);
        }
        return true;
      }
      if (depth_ >= kMaxDepth) {
        lua_pop(L_, 1);
        return Fail(Fault::kTooDeep, item, 1);
      }
      // The element layout's keys go into stack slots once for the whole list; every element
      // copies them from there.
      luaL_checkstack(L_, fields + 6, "protocol decode");
      PushLayoutKeys(L_, cache_, element.layout());
      const int keys = list + 1;
      for (int i = 1; i <= fields; ++i) lua_rawgeti(L_, keys, i);
      // Each element is charged its fields before it is read. When nothing inside the elements
      // charges (no structure or list among their fields) and the budget holds all of them,
      // they are charged at once, which fails nowhere the one-by-one charges would not.
      const bool charged = element.flat() && Charge(static_cast<std::size_t>(count) * static_cast<std::size_t>(fields));
      ++depth_;
      if (!ReadTables<true>(element, keys, list, count, charged)) {
        lua_settop(L_, list - 1);
        return false;
      }
      --depth_;
      lua_settop(L_, list);
      return true;
    }
    case StepCode::kString:
    case StepCode::kBinary:
      for (lua_Integer index = 1; index <= count; ++index) {
        if (!PushRun(step, index)) {
          lua_pop(L_, 1);
          return false;
        }
        lua_rawseti(L_, list, index);
      }
      return true;
    case StepCode::kUInt8: return ReadFixedElements(step, count, 1, [&](const std::uint8_t* p) { lua_pushinteger(L_, p[0]); });
    case StepCode::kInt8:
      return ReadFixedElements(step, count, 1, [&](const std::uint8_t* p) { lua_pushinteger(L_, static_cast<std::int8_t>(p[0])); });
    case StepCode::kUInt16:
      return ReadFixedElements(step, count, 2, [&](const std::uint8_t* p) { lua_pushinteger(L_, ProtocolConver::Load<std::uint16_t>(p)); });
    case StepCode::kInt16:
      return ReadFixedElements(step, count, 2, [&](const std::uint8_t* p) { lua_pushinteger(L_, ProtocolConver::Load<std::int16_t>(p)); });
    case StepCode::kUInt32:
      return ReadFixedElements(step, count, 4, [&](const std::uint8_t* p) { lua_pushinteger(L_, ProtocolConver::Load<std::uint32_t>(p)); });
    case StepCode::kInt32:
      return ReadFixedElements(step, count, 4, [&](const std::uint8_t* p) { lua_pushinteger(L_, ProtocolConver::Load<std::int32_t>(p)); });
    case StepCode::kUInt64:
    case StepCode::kInt64:
      return ReadFixedElements(step, count, 8, [&](const std::uint8_t* p) { lua_pushinteger(L_, ProtocolConver::Load<std::int64_t>(p)); });
    case StepCode::kFloat32:
    case StepCode::kFloat:  // a list element of type "float" is 4 bytes
      return ReadFixedElements(step, count, 4, [&](const std::uint8_t* p) { lua_pushnumber(L_, ProtocolConver::Load<float>(p)); });
    case StepCode::kFloat64:
      return ReadFixedElements(step, count, 8, [&](const std::uint8_t* p) { lua_pushnumber(L_, ProtocolConver::Load<double>(p)); });
    case StepCode::kBool:
      return ReadFixedElements(step, count, 1, [&](const std::uint8_t* p) { lua_pushboolean(L_, p[0] != 0); });
    case StepCode::kMissingStruct:  // handled above
    case StepCode::kList: break;      // not an element code
  }
  return true;
}

// REQUIRES: the list table on top. One bounds check for all the elements; when they do not all
// fit, the first element that does not is the one the error names.
template <typename Push>
bool ProtocolReader::ReadFixedElements(const LayoutStep& step, int count, std::size_t width, Push push) {
  const auto room = static_cast<std::size_t>(end_ - at_);
  if (room < static_cast<std::size_t>(count) * width) {
    const std::size_t whole = room / width;
    at_ += whole * width;
    lua_pop(L_, 1);
    return Fail(Fault::kShort, *step.item, static_cast<lua_Integer>(whole) + 1);
  }
  const int list = lua_gettop(L_);
  const std::uint8_t* at = at_;
  for (lua_Integer index = 1; index <= count; ++index) {
    push(at);
    at += width;
    lua_rawseti(L_, list, index);
  }
  at_ = at;
  return true;
}

bool ProtocolReader::PushRun(const LayoutStep& step, lua_Integer element) {
  const auto room = static_cast<std::size_t>(end_ - at_);
  if (room < 2) return Fail(Fault::kShort, *step.item, element);
  const std::size_t length = ProtocolConver::Load<std::uint16_t>(at_);
  if (room - 2 < length) return Fail(Fault::kShort, *step.item, element);
  const std::uint8_t* text = at_ + 2;
  if (step.element == StepCode::kBinary || IsAscii(text, length)) {
    lua_pushlstring(L_, reinterpret_cast<const char*>(text), length);
  } else {
    PushUtf8Text(L_, std::span<const std::uint8_t>(text, length));
  }
  at_ += 2 + length;
  return true;
}

bool ProtocolReader::PushStruct(const LayoutStep& step, lua_Integer element) {
  const LayoutProgram& program = *step.child;
  lua_createtable(L_, 0, program.fields());
  if (!ReadStruct(lua_gettop(L_), program)) {
    lua_pop(L_, 1);
    if (error_.item == nullptr) Fail(Fault::kShort, *step.item, element);
    return false;
  }
  return true;
}

[[gnu::cold]] bool ProtocolReader::Fail(Fault fault, const ProtocolItem& item, lua_Integer element) {
  error_ = Error{fault, &item, element, static_cast<std::size_t>(at_ - begin_), 0};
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
