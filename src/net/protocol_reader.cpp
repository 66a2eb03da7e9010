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

// REQUIRES: the program has steps; its fields are charged to the budget and the depth counts
// the table; 4 free slots. Leaves the stack as it found it. Inlined into its two callers, the
// structure and the list of structures.
// The field loop is threaded: every step's code ends by jumping straight to the code of the next
// step (GCC's label addresses), which saves the loop's test and the switch's bounds check per
// field and gives every step its own branch to predict. kList: the tables are the `count`
// elements of the list at stack index `target`, each a new table made on top and stored at its
// index, their keys in the slots after `keys` (charged: the budget holds their fields already);
// otherwise the one table at stack index `target`, its keys the sequence at `keys`.
// REQUIRES: the program has steps; the depth counts the tables; 4 free slots, and for a list
// room for the element on top. On failure the values it pushed may stay on the stack.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"  // label addresses are a GCC extension
template <bool kList>
[[gnu::noinline]] bool ProtocolReader::ReadTables(const LayoutProgram& program, int keys, int target,
                                                  lua_Integer count, bool charged) {
  static_assert(static_cast<int>(StepCode::kBool) == 11 && static_cast<int>(StepCode::kString) == 12 &&
                static_cast<int>(StepCode::kList) == 16 && kEndOfFields == 17 && kRunStart == 32);
  // By dispatch value: the codes, the end of the fields, then the run starts of the fixed-width
  // codes.
  static const void* const kSteps[48] = {
      &&u8, &&i8, &&u16, &&i16, &&u32, &&i32, &&i64, &&i64, &&f32, &&f64, &&f64, &&boolean,
      &&text, &&text, &&structure, &&missing, &&list, &&done,
      &&never, &&never, &&never, &&never, &&never, &&never, &&never, &&never, &&never, &&never, &&never,
      &&never, &&never, &&never,
      &&u8Run, &&i8Run, &&u16Run, &&i16Run, &&u32Run, &&i32Run, &&i64Run, &&i64Run, &&f32Run, &&f64Run, &&f64Run,
      &&booleanRun,
      &&never, &&never, &&never, &&never,
  };
  lua_State* const L = L_;
  const std::uint8_t* at = at_;
  const std::uint8_t* const end = end_;
  const LayoutStep* const first = program.steps().data();
  const int fields = program.fields();
  lua_Integer index = 0;
  const LayoutStep* step = first;
  // A list element is the table below its key and value; one table is at `target`.
#define KINGDOMS_PUSH_KEY()                    \
  if constexpr (kList) {                       \
    lua_pushvalue(L, keys + static_cast<int>(step->key)); \
  } else {                                     \
    lua_rawgeti(L, keys, step->key);           \
  }
#define KINGDOMS_NEXT_STEP() \
  ++step;                    \
  goto* kSteps[step->dispatch];
#define KINGDOMS_STORE_AND_NEXT_STEP() \
  lua_rawset(L, kList ? -3 : target);  \
  KINGDOMS_NEXT_STEP()
  // A run start checks the room for its whole run, then reads its own value as any step of the
  // run does.
#define KINGDOMS_FIXED_STEP(name, read)                    \
  name##Run:                                              \
  if (static_cast<std::size_t>(end - at) < step->run) {   \
    at_ = at;                                             \
    return FailInRun(step);                               \
  }                                                       \
  name:                                                   \
  KINGDOMS_PUSH_KEY()                                     \
  read;                                                   \
  KINGDOMS_STORE_AND_NEXT_STEP()

nextTable:
  __attribute__((unused));  // jumped to for lists only
  if constexpr (kList) {
    if (++index > count) {
      at_ = at;
      return true;
    }
    if (!charged && !Charge(static_cast<std::size_t>(fields))) {
      return Fail(Fault::kTooManyValues, *first->item, 0);
    }
    lua_createtable(L, 0, fields);
    step = first;
  }
  goto* kSteps[step->dispatch];
  KINGDOMS_FIXED_STEP(u8, lua_pushinteger(L, at[0]); at += 1)
  KINGDOMS_FIXED_STEP(i8, lua_pushinteger(L, static_cast<std::int8_t>(at[0])); at += 1)
  KINGDOMS_FIXED_STEP(u16, lua_pushinteger(L, ProtocolConver::Load<std::uint16_t>(at)); at += 2)
  KINGDOMS_FIXED_STEP(i16, lua_pushinteger(L, ProtocolConver::Load<std::int16_t>(at)); at += 2)
  KINGDOMS_FIXED_STEP(u32, lua_pushinteger(L, ProtocolConver::Load<std::uint32_t>(at)); at += 4)
  KINGDOMS_FIXED_STEP(i32, lua_pushinteger(L, ProtocolConver::Load<std::int32_t>(at)); at += 4)
  KINGDOMS_FIXED_STEP(i64, lua_pushinteger(L, ProtocolConver::Load<std::int64_t>(at)); at += 8)
  KINGDOMS_FIXED_STEP(f32, lua_pushnumber(L, ProtocolConver::Load<float>(at)); at += 4)
  KINGDOMS_FIXED_STEP(f64, lua_pushnumber(L, ProtocolConver::Load<double>(at)); at += 8)
  KINGDOMS_FIXED_STEP(boolean, lua_pushboolean(L, at[0] != 0); at += 1)
#undef KINGDOMS_FIXED_STEP

text : {
  const auto room = static_cast<std::size_t>(end - at);
  const std::size_t length = room >= 2 ? ProtocolConver::Load<std::uint16_t>(at) : 0;
  if (room < 2 || room - 2 < length) {
    at_ = at;
    return Fail(Fault::kShort, *step->item, 0);
  }
  KINGDOMS_PUSH_KEY()
  const std::uint8_t* run = at + 2;
  if (step->code == StepCode::kBinary || IsAscii(run, length)) {
    lua_pushlstring(L, reinterpret_cast<const char*>(run), length);
  } else {
    PushUtf8Text(L, std::span<const std::uint8_t>(run, length));
  }
  at = run + length;
  KINGDOMS_STORE_AND_NEXT_STEP()
}
structure:
  KINGDOMS_PUSH_KEY()
  at_ = at;
  if (!PushStruct(*step, 0)) return false;
  at = at_;
  KINGDOMS_STORE_AND_NEXT_STEP()
list:
  KINGDOMS_PUSH_KEY()
  at_ = at;
  if (!ReadList(*step)) return false;
  at = at_;
  KINGDOMS_STORE_AND_NEXT_STEP()
missing:
  FindStruct(nullptr, step->item->type());  // logs the name; nothing is read or stored
  KINGDOMS_NEXT_STEP()
never:
  __builtin_unreachable();  // the compiler makes no other dispatch value
done:
  if constexpr (kList) {
    lua_rawseti(L, target, index);
    goto nextTable;
  }
  at_ = at;
  return true;
#undef KINGDOMS_STORE_AND_NEXT_STEP
#undef KINGDOMS_NEXT_STEP
#undef KINGDOMS_PUSH_KEY
}
#pragma GCC diagnostic pop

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
