// The message codec against baselines on the same layout: a decoder (and encoder) written by
// hand for this one message on the raw Lua C API, and one written in Lua with string.unpack
// (string.pack); the decoder also against lua-cjson decoding the same message as JSON text. The
// decoded message has 23 fields (numbers of every width, strings, binary), a nested structure, a
// list of 100 structures and a list of numbers; the encoded one the same fields with a list of 60
// structures, so that it fits the 2048-byte encode buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_ratio.h"
#include "net/protocol_mgr.h"
#include "platform/device/platform_log.h"

// The header declares the open function without C linkage.
extern "C" {
#include <lua-cjson.h>
}

namespace kingdoms {
namespace {

// The order of fields here is the order of bytes in a payload, after a two-byte id. kLuaCodec,
// HandDecode and HandEncode each spell out the same order and widths by hand, so a field added,
// moved or widened here must change in all three, or the checks in Fixture end the program. Both
// directions use "Message", so what one side encodes the other can decode.
constexpr const char* kSchema = R"({
  "struct": {
    "Unit": {"id": "uint32", "hp": "int32", "level": "uint16", "name": "string", "x": "float32", "y": "float32",
             "alive": "bool"},
    "Message": {"a1": "uint8", "a2": "int8", "a3": "uint16", "a4": "int16", "a5": "uint32", "a6": "int32",
                "a7": "uint64", "a8": "int64", "a9": "float32", "a10": "float64", "a11": "bool",
                "s1": "string", "s2": "string", "s3": "string", "b1": "binary", "c1": "uint32", "c2": "uint32",
                "c3": "int32", "c4": "int16", "c5": "uint8",
                "hero": {"id": "uint32", "name": "string", "stats": {"atk": "int32", "def": "int32"}},
                "units": ["Unit"], "tags": ["uint32"]}},
  "encode": {"2001": "Message"},
  "decode": {"2001": "Message"}
})";

// Builds the message table in Lua (units: how many list elements).
std::string MessageChunk(int units) {
  // The values press on the edges of their types: a5 does not fit a signed 32-bit integer, a8 does
  // not fit 32 bits at all, and hp and y are negative. The fractions (1.5, i * 0.5, -i * 0.25) are
  // exact in binary, so they survive float32 and can be compared with ==. With 60 units the
  // payload is 1827 bytes; with 100 it is 2908, too long for the 2048-byte encode buffer.
  return "local units = {} for i = 1, " + std::to_string(units) +
         " do units[i] = {id = 1000 + i, hp = -i * 3, level = i % 60, name = 'unit' .. i, x = i * 0.5,"
         " y = -i * 0.25, alive = i % 3 ~= 0} end "
         "local tags = {} for i = 1, 10 do tags[i] = i * 11 end "
         "return {_id = 2001, a1 = 200, a2 = -5, a3 = 60000, a4 = -1234, a5 = 4000000000, a6 = -2000000000,"
         " a7 = 0x0102030405060708, a8 = -9000000000, a9 = 1.5, a10 = 3.25, a11 = true,"
         " s1 = 'Guan Yu', s2 = '关羽 云长', s3 = 'a longer text of the kind a server sends for a notice line',"
         " b1 = '\\1\\2\\3\\4', c1 = 1, c2 = 2, c3 = -3, c4 = 4, c5 = 5,"
         " hero = {id = 77, name = 'Zhao Yun', stats = {atk = 123, def = 456}}, units = units, tags = tags}";
}

// lua_decode starts at pos = 3 because Lua counts from 1 and the id fills bytes 1 and 2; each
// unpack returns the next position last, which feeds the following call. lua_encode gathers packed
// pieces in parts: head, hero and unit count take 1 to 3, so unit i goes to i + 3. same walks a's
// keys to compare values, then b's keys to find ones a lacks. The extra parentheses in to_json
// drop gsub's second result, the replacement count.
constexpr const char* kLuaCodec = R"(
local unpack, pack, concat = string.unpack, string.pack, table.concat
function lua_decode(s)
  local t = {_id = 2001}
  local pos = 3
  local b
  t.a1, t.a2, t.a3, t.a4, t.a5, t.a6, t.a7, t.a8, t.a9, t.a10, b, pos = unpack(">BbHhI4i4I8i8fdB", s, pos)
  t.a11 = b ~= 0
  t.s1, t.s2, t.s3, t.b1, t.c1, t.c2, t.c3, t.c4, t.c5, pos = unpack(">s2s2s2s2I4I4i4i2B", s, pos)
  local hero, stats = {}, {}
  hero.id, hero.name, stats.atk, stats.def, pos = unpack(">I4s2i4i4", s, pos)
  hero.stats = stats
  t.hero = hero
  local n
  n, pos = unpack(">i2", s, pos)
  local units = {}
  for i = 1, n do
    local u = {}
    u.id, u.hp, u.level, u.name, u.x, u.y, b, pos = unpack(">I4i4Hs2ffB", s, pos)
    u.alive = b ~= 0
    units[i] = u
  end
  t.units = units
  n, pos = unpack(">i2", s, pos)
  local tags = {}
  for i = 1, n do tags[i], pos = unpack(">I4", s, pos) end
  t.tags = tags
  return t
end
function lua_encode(t)
  local parts = {pack(">HBbHhI4i4I8i8fdBs2s2s2s2I4I4i4i2B", t._id, t.a1, t.a2, t.a3, t.a4, t.a5, t.a6, t.a7, t.a8,
    t.a9, t.a10, t.a11 and 1 or 0, t.s1, t.s2, t.s3, t.b1, t.c1, t.c2, t.c3, t.c4, t.c5)}
  local hero = t.hero
  parts[2] = pack(">I4s2i4i4", hero.id, hero.name, hero.stats.atk, hero.stats.def)
  local units = t.units
  parts[3] = pack(">H", #units)
  for i = 1, #units do
    local u = units[i]
    parts[i + 3] = pack(">I4i4Hs2ffB", u.id, u.hp, u.level, u.name, u.x, u.y, u.alive and 1 or 0)
  end
  local tags = t.tags
  local k = #parts
  parts[k + 1] = pack(">H", #tags)
  for i = 1, #tags do parts[k + 1 + i] = pack(">I4", tags[i]) end
  return concat(parts)
end
-- as_double: compare numbers as doubles (JSON numbers decode as doubles).
function same(a, b, as_double)
  if as_double and type(a) == "number" and type(b) == "number" then return a + 0.0 == b + 0.0 end
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k], as_double) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
-- cjson writes numbers with at most 14 significant digits; a7, a 64-bit integer, needs its 17.
function to_json(t)
  return (cjson.encode(t):gsub('"a7":[^,}]+', string.format('"a7":%d', t.a7)))
end
)";

// --- The hand-written decoder and encoder of this one layout, on the raw C API. ---

struct Cursor {
  const std::uint8_t* data;
  std::size_t size;
  // Stays at or below size, since it moves only after a length check; size - at therefore cannot
  // wrap round.
  std::size_t at = 0;
  // Once false it stays false. Later reads may still return numbers, so a decoded result counts
  // only if this is true at the end.
  bool ok = true;
  // Reads n bytes, most significant first, as an unsigned number; n is at most 8. With too few
  // bytes left it returns 0 and does not move. Signed fields get their sign from the caller's
  // cast.
  std::uint64_t Big(std::size_t n) {
    if (size - at < n) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    // For the bytes 0x07, 0xD1 v goes 0, 7, then 7 * 256 + 209 = 2001.
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data[at + i];
    at += n;
    return v;
  }
  // Pushes exactly one value even when it fails, because the caller has already pushed a key and
  // its lua_rawset takes both.
  void String(lua_State* L) {
    const auto n = static_cast<std::size_t>(Big(2));
    // A failed length read returns 0, which would pass the size test alone, so ok is tested first.
    if (!ok || size - at < n) {
      ok = false;
      lua_pushliteral(L, "");
      return;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  // The bits are copied, not converted: 0x3FC00000 becomes 1.5, where a cast would give the
  // integer's value. Big has already put the bytes in order, so the host's byte order plays no
  // part.
  float F32() {
    const auto bits = static_cast<std::uint32_t>(Big(4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  double F64() {
    const std::uint64_t bits = Big(8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
};

// The field names, made Lua strings once and kept in stack slots from `base` on: the
// hand-written decoder pushes a key by copying its slot (no hashing or interning per message), the
// strongest form a decoder on the raw API takes.
enum Key { kId, kA1, kA2, kA3, kA4, kA5, kA6, kA7, kA8, kA9, kA10, kA11, kS1, kS2, kS3, kB1, kC1, kC2, kC3, kC4, kC5,
           // The enumerators are offsets from the first key's slot. kHeroId and kName serve the
           // units as well as the hero, since both have fields called "id" and "name".
           kHeroId, kName, kStats, kAtk, kDef, kHero, kHp, kLevel, kX, kY, kAlive, kUnits, kTags, kKeyCount };
// Must list the names in the order of Key: kHeroId is 21, and entry 21 is "id". An enumerator
// added without its name would leave a null pointer at the end, which lua_pushstring turns into
// nil, and nil cannot be a table key.
constexpr const char* kKeyNames[kKeyCount] = {"_id", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10",
                                              "a11", "s1", "s2", "s3", "b1", "c1", "c2", "c3", "c4", "c5", "id",
                                              "name", "stats", "atk", "def", "hero", "hp", "level", "x", "y",
                                              "alive", "units", "tags"};

// Pushes every key; returns the slot of the first.
int PushKeys(lua_State* L) {
  // An absolute index, so it stays right while tables and values are pushed above the keys.
  const int base = lua_gettop(L) + 1;
  for (const char* name : kKeyNames) lua_pushstring(L, name);
  return base;
}

// Sets fields of the table on top of the stack and leaves that table on top, so the calls can
// follow one another. The keys must stay in their slots from base on for as long as this is used.
struct Keyed {
  lua_State* L;
  int base;
  void Push(Key k) const { lua_pushvalue(L, base + k); }
  // After the key and the value are pushed, the table is at -3; lua_rawset pops both and skips the
  // metamethod lookup, which a fresh table does not need.
  void Int(Key k, lua_Integer v) const {
    Push(k);
    lua_pushinteger(L, v);
    lua_rawset(L, -3);
  }
  void Number(Key k, lua_Number v) const {
    Push(k);
    lua_pushnumber(L, v);
    lua_rawset(L, -3);
  }
  void Bool(Key k, bool v) const {
    Push(k);
    lua_pushboolean(L, v);
    lua_rawset(L, -3);
  }
  void Text(Key k, Cursor& c) const {
    Push(k);
    c.String(L);
    lua_rawset(L, -3);
  }
};

// Leaves the new table on top and returns true, or leaves nothing and returns false. Reads are not
// checked one by one: after a short read the straight-line part runs on with whatever Big returns,
// the loops stop, and the single test at the end discards the table.
bool HandDecode(lua_State* L, int keys, const std::vector<std::uint8_t>& payload) {
  Cursor c{payload.data(), payload.size()};
  const Keyed k{L, keys};
  const auto id = static_cast<lua_Integer>(c.Big(2));
  // Room for all 24 fields (the id, 20 plain ones, hero, units, tags), so the table does not grow
  // while it is filled.
  lua_createtable(L, 0, 24);
  k.Int(kId, id);
  k.Int(kA1, static_cast<std::uint8_t>(c.Big(1)));
  // The narrow cast restores the sign: the byte 0xFB is 251 from Big and -5 as int8_t.
  k.Int(kA2, static_cast<std::int8_t>(c.Big(1)));
  k.Int(kA3, static_cast<std::uint16_t>(c.Big(2)));
  k.Int(kA4, static_cast<std::int16_t>(c.Big(2)));
  k.Int(kA5, static_cast<std::uint32_t>(c.Big(4)));
  k.Int(kA6, static_cast<std::int32_t>(c.Big(4)));
  // A uint64 above the signed maximum would appear negative, as Lua integers are signed 64-bit.
  k.Int(kA7, static_cast<lua_Integer>(c.Big(8)));
  k.Int(kA8, static_cast<lua_Integer>(c.Big(8)));
  k.Number(kA9, c.F32());
  k.Number(kA10, c.F64());
  k.Bool(kA11, c.Big(1) != 0);
  k.Text(kS1, c);
  k.Text(kS2, c);
  k.Text(kS3, c);
  k.Text(kB1, c);
  k.Int(kC1, static_cast<std::uint32_t>(c.Big(4)));
  k.Int(kC2, static_cast<std::uint32_t>(c.Big(4)));
  k.Int(kC3, static_cast<std::int32_t>(c.Big(4)));
  k.Int(kC4, static_cast<std::int16_t>(c.Big(2)));
  k.Int(kC5, static_cast<std::uint8_t>(c.Big(1)));
  // The key goes down before its table and waits beneath it while the fields are filled in.
  // "stats" nests the same way inside, so the first lua_rawset below closes stats into hero and
  // the second closes hero into the message.
  k.Push(kHero);
  lua_createtable(L, 0, 3);
  k.Int(kHeroId, static_cast<std::uint32_t>(c.Big(4)));
  k.Text(kName, c);
  k.Push(kStats);
  lua_createtable(L, 0, 2);
  k.Int(kAtk, static_cast<std::int32_t>(c.Big(4)));
  k.Int(kDef, static_cast<std::int32_t>(c.Big(4)));
  lua_rawset(L, -3);
  lua_rawset(L, -3);
  // The count is signed 16-bit, as in lua_decode: 0xFFFF reads as -1 and gives an empty list.
  const auto units = static_cast<std::int16_t>(c.Big(2));
  k.Push(kUnits);
  lua_createtable(L, units > 0 ? units : 0, 0);
  // Testing c.ok bounds the work by the payload and not by the count: a count of 32767 over a
  // short payload stops after the first unit that runs out of bytes.
  for (int i = 1; c.ok && i <= units; ++i) {
    lua_createtable(L, 0, 7);
    k.Int(kHeroId, static_cast<std::uint32_t>(c.Big(4)));
    k.Int(kHp, static_cast<std::int32_t>(c.Big(4)));
    k.Int(kLevel, static_cast<std::uint16_t>(c.Big(2)));
    k.Text(kName, c);
    k.Number(kX, c.F32());
    k.Number(kY, c.F32());
    k.Bool(kAlive, c.Big(1) != 0);
    // Lua lists start at 1, hence i. The list is just below the finished unit, at -2, and the unit
    // is popped.
    lua_rawseti(L, -2, i);
  }
  lua_rawset(L, -3);
  const auto tags = static_cast<std::int16_t>(c.Big(2));
  k.Push(kTags);
  lua_createtable(L, tags > 0 ? tags : 0, 0);
  for (int i = 1; c.ok && i <= tags; ++i) {
    lua_pushinteger(L, static_cast<std::uint32_t>(c.Big(4)));
    lua_rawseti(L, -2, i);
  }
  lua_rawset(L, -3);
  // Drops the partly filled table, so that a failure leaves the stack as it was on entry.
  if (!c.ok) lua_pop(L, 1);
  return c.ok;
}

// The writing counterpart of Cursor: at moves only after a size check, and ok stays false after
// the first value that does not fit.
struct Out {
  std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool ok = true;
  // Writes the low n bytes of v and ignores the rest, so a negative number passed in two's
  // complement comes out right at its own width: -5 in one byte is 0xFB.
  void Big(std::uint64_t v, std::size_t n) {
    if (size - at < n) {
      ok = false;
      return;
    }
    // Fills from the last byte to the first, taking the low byte each time: 2001 in two bytes puts
    // 0xD1 at at + 1, then 0x07 at at. The test decrements i after comparing, so the unsigned
    // index ends at 0 without wrapping in the body.
    for (std::size_t i = n; i-- > 0;) {
      data[at + i] = static_cast<std::uint8_t>(v & 0xFF);
      v >>= 8;
    }
    at += n;
  }
};

// REQUIRES: the table that holds the field on top; it is on top again on return. A missing field
// or one that is not a number reads as 0 and is written as zero bytes.
void PutInt(lua_State* L, Out& o, const char* key, std::size_t n) {
  lua_getfield(L, -1, key);
  o.Big(static_cast<std::uint64_t>(lua_tointeger(L, -1)), n);
  lua_pop(L, 1);
}
void PutF32(lua_State* L, Out& o, const char* key) {
  lua_getfield(L, -1, key);
  // Lua numbers are doubles, so the value is rounded to float before its bits are taken.
  const auto f = static_cast<float>(lua_tonumber(L, -1));
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  o.Big(bits, 4);
  lua_pop(L, 1);
}
void PutText(lua_State* L, Out& o, const char* key) {
  lua_getfield(L, -1, key);
  std::size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  // The prefix holds 16 bits only, but a text too long for it is also too long for the 2048-byte
  // buffer, so the test below refuses it.
  o.Big(n, 2);
  if (o.ok && o.size - o.at >= n) {
    std::memcpy(o.data + o.at, s, n);
    o.at += n;
  } else {
    o.ok = false;
  }
  // Popped only after the copy: the pointer s is good only while the string is held by Lua.
  lua_pop(L, 1);
}

// REQUIRES: the message table on top.
std::size_t HandEncode(lua_State* L, std::uint8_t* buffer) {
  // Clears the whole panel at each call, a fixed cost that does not depend on the message's
  // length; bytes past the returned length are zero.
  std::memset(buffer, 0, ProtocolMgr::kPanelSize);
  Out o{buffer, ProtocolMgr::kPanelSize};
  PutInt(L, o, "_id", 2);
  PutInt(L, o, "a1", 1);
  PutInt(L, o, "a2", 1);
  PutInt(L, o, "a3", 2);
  PutInt(L, o, "a4", 2);
  PutInt(L, o, "a5", 4);
  PutInt(L, o, "a6", 4);
  PutInt(L, o, "a7", 8);
  PutInt(L, o, "a8", 8);
  PutF32(L, o, "a9");
  // Written out here because a10 is the only 64-bit float in the layout.
  lua_getfield(L, -1, "a10");
  const double d = lua_tonumber(L, -1);
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  o.Big(bits, 8);
  lua_pop(L, 1);
  lua_getfield(L, -1, "a11");
  o.Big(lua_toboolean(L, -1) ? 1 : 0, 1);
  lua_pop(L, 1);
  PutText(L, o, "s1");
  PutText(L, o, "s2");
  PutText(L, o, "s3");
  PutText(L, o, "b1");
  PutInt(L, o, "c1", 4);
  PutInt(L, o, "c2", 4);
  PutInt(L, o, "c3", 4);
  PutInt(L, o, "c4", 2);
  PutInt(L, o, "c5", 1);
  // With hero on top, the Put functions below read hero's fields, and stats' fields after the next
  // lua_getfield; lua_pop(L, 2) brings the message back on top.
  lua_getfield(L, -1, "hero");
  PutInt(L, o, "id", 4);
  PutText(L, o, "name");
  lua_getfield(L, -1, "stats");
  PutInt(L, o, "atk", 4);
  PutInt(L, o, "def", 4);
  lua_pop(L, 2);
  lua_getfield(L, -1, "units");
  const auto units = static_cast<lua_Integer>(lua_rawlen(L, -1));
  o.Big(static_cast<std::uint64_t>(units), 2);
  for (lua_Integer i = 1; i <= units; ++i) {
    lua_rawgeti(L, -1, i);
    PutInt(L, o, "id", 4);
    PutInt(L, o, "hp", 4);
    PutInt(L, o, "level", 2);
    PutText(L, o, "name");
    PutF32(L, o, "x");
    PutF32(L, o, "y");
    lua_getfield(L, -1, "alive");
    o.Big(lua_toboolean(L, -1) ? 1 : 0, 1);
    // Takes off both the "alive" value and the unit, so the list is on top for the next
    // lua_rawgeti.
    lua_pop(L, 2);
  }
  lua_pop(L, 1);
  lua_getfield(L, -1, "tags");
  const auto tags = static_cast<lua_Integer>(lua_rawlen(L, -1));
  o.Big(static_cast<std::uint64_t>(tags), 2);
  for (lua_Integer i = 1; i <= tags; ++i) {
    lua_rawgeti(L, -1, i);
    o.Big(static_cast<std::uint64_t>(lua_tointeger(L, -1)), 4);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // 0 means the message did not fit. It cannot be mistaken for a length, since the id alone takes
  // two bytes.
  return o.ok ? o.at : 0;
}

// --- Shared set-up ---

struct Fixture {
  lua_State* L = luaL_newstate();
  ProtocolMgr mgr;
  std::vector<std::uint8_t> decodePayload;  // 100 units
  std::vector<std::uint8_t> encodePayload;  // 60 units, as our encoder writes it
  std::size_t jsonSize = 0;                 // of the global json_message, the decoded message as JSON
  // Must hold kPanelSize bytes, because HandEncode clears that many whatever the message's length.
  std::uint8_t handBuffer[ProtocolMgr::kPanelSize];

  // Ends the process with status 1, so no figures are reported for codecs that failed or
  // disagreed.
  static void Fail(const char* what) {
    std::fprintf(stderr, "protocol_codec_bench: %s\n", what);
    std::exit(1);
  }

  // Builds both payloads and the JSON text, then checks each codec against ours before anything is
  // timed. Each step leaves the stack as it found it; the messages that the benchmarks need later
  // are kept as globals.
  Fixture() {
    PlatformLog::SetEchoToStderr(true);
    luaL_openlibs(L);
    lua_gc(L, LUA_GCGEN, 0, 0);  // as the runtime's states
    // The last argument also makes the module the global "cjson", which to_json and
    // PushCjsonDecode look up; the copy left on the stack is popped.
    luaL_requiref(L, "cjson", luaopen_cjson, 1);
    lua_pop(L, 1);
    if (luaL_dostring(L, kLuaCodec) != LUA_OK) Fail(lua_tostring(L, -1));
    if (!mgr.Init(kSchema)) Fail("schema did not load");
    // The decode payload: the Lua encoder of the baseline writes it (it has no 2048-byte limit).
    lua_getglobal(L, "lua_encode");
    PushMessage(100);
    lua_call(L, 1, 1);
    std::size_t n = 0;
    const char* bytes = lua_tolstring(L, -1, &n);
    // Copied before the pop, since the bytes belong to the Lua string.
    decodePayload.assign(bytes, bytes + n);
    lua_pop(L, 1);
    PushMessage(60);
    lua_setglobal(L, "encode_message");
    lua_getglobal(L, "encode_message");
    std::span<const std::uint8_t> panel;
    int length = 0;
    if (!mgr.LuaTableToBytes(L, -1, panel, length)) Fail("our encoder failed");
    // Only the first length bytes of the panel are the message.
    encodePayload.assign(panel.begin(), panel.begin() + length);
    // The sizes are compared first, so memcmp runs over equal lengths. An overflow in HandEncode
    // returns 0 and fails here too.
    if (HandEncode(L, handBuffer) != encodePayload.size() ||
        std::memcmp(handBuffer, encodePayload.data(), encodePayload.size()) != 0) {
      Fail("the hand-written encoder disagrees");
    }
    lua_getglobal(L, "lua_encode");
    // The function was just pushed, so the message is at -2; it is copied because the call
    // consumes its argument.
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    std::size_t luaLength = 0;
    const char* luaBytes = lua_tolstring(L, -1, &luaLength);
    if (luaLength != encodePayload.size() || std::memcmp(luaBytes, encodePayload.data(), luaLength) != 0) {
      Fail("the Lua encoder disagrees");
    }
    lua_pop(L, 2);
    // The JSON text of the same message, from our decoded table.
    lua_getglobal(L, "to_json");
    if (!mgr.BytesToLuaTable(L, decodePayload)) Fail("our decoder failed");
    lua_call(L, 1, 1);
    // The length of the string in bytes, which CjsonDecodeBench uses for its rate.
    jsonSize = lua_rawlen(L, -1);
    lua_setglobal(L, "json_message");
    // The four decoders give the same table.
    lua_getglobal(L, "same");
    if (!mgr.BytesToLuaTable(L, decodePayload)) Fail("our decoder failed");
    // With "same" in slot 1 and our table in slot 2, the 34 keys take slots 3 to 36 and the
    // decoded table arrives in 37. Moving it to slot 3 and cutting the stack there leaves just the
    // function and its two arguments.
    const int keys = PushKeys(L);
    const bool decoded = HandDecode(L, keys, decodePayload);
    if (!decoded) Fail("the hand-written decoder failed");
    lua_replace(L, keys);  // the table takes the first key's slot; the other keys go
    lua_settop(L, keys);
    lua_call(L, 2, 1);
    lua_getglobal(L, "same");
    // The result is not tested because the same payload was decoded successfully just above.
    mgr.BytesToLuaTable(L, decodePayload);
    lua_getglobal(L, "lua_decode");
    lua_pushlstring(L, reinterpret_cast<const char*>(decodePayload.data()), decodePayload.size());
    lua_call(L, 1, 1);
    lua_call(L, 2, 1);
    lua_getglobal(L, "same");
    mgr.BytesToLuaTable(L, decodePayload);
    PushCjsonDecode();
    lua_getglobal(L, "json_message");
    lua_call(L, 1, 1);
    // Turns on as_double. It matters for a7 = 72623859790382856, which no double holds exactly:
    // near it doubles are 16 apart, so JSON's number is off by 8 and would differ from our integer
    // unless both are rounded.
    lua_pushboolean(L, true);
    lua_call(L, 3, 1);
    // The three results of "same" were left on the stack, one for each of the other decoders, and
    // are tested together.
    if (!lua_toboolean(L, -1) || !lua_toboolean(L, -2) || !lua_toboolean(L, -3)) Fail("the decoders disagree");
    lua_pop(L, 3);
  }
  ~Fixture() { lua_close(L); }

  // Compiles and runs the chunk afresh and leaves the new table on top; the chunk's result is kept
  // by luaL_dostring.
  void PushMessage(int units) {
    if (luaL_dostring(L, ("return (function() " + MessageChunk(units) + " end)()").c_str()) != LUA_OK) {
      Fail(lua_tostring(L, -1));
    }
  }

  // Leaves only the function: the module table beneath it is removed.
  void PushCjsonDecode() {
    lua_getglobal(L, "cjson");
    lua_getfield(L, -1, "decode");
    lua_remove(L, -2);
  }
};

Fixture& Shared() {
  // Built at the first call, so the checks run before that benchmark's timed loop starts, and not
  // deleted. All benchmarks share its one Lua state, so what each pushes it must also pop.
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// The unnamed parameter takes the extra argument of BENCHMARK_CAPTURE, which lets one function be
// registered under several names.
void OursDecode(benchmark::State& state, const char*) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (!f.mgr.BytesToLuaTable(f.L, f.decodePayload)) state.SkipWithError("decode failed");
    lua_pop(f.L, 1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decodePayload.size()));
}

void HandDecodeBench(benchmark::State& state) {
  Fixture& f = Shared();
  // Outside the loop, so making the key strings is not timed.
  const int keys = PushKeys(f.L);
  for (auto _ : state) {
    if (!HandDecode(f.L, keys, f.decodePayload)) state.SkipWithError("decode failed");
    lua_pop(f.L, 1);
  }
  lua_pop(f.L, kKeyCount);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decodePayload.size()));
}

void LuaDecodeBench(benchmark::State& state) {
  Fixture& f = Shared();
  lua_getglobal(f.L, "lua_decode");
  const int decoder = lua_gettop(f.L);
  for (auto _ : state) {
    // lua_pcall consumes the function, so each iteration calls a copy and the original stays in
    // its slot.
    lua_pushvalue(f.L, decoder);
    // Making a Lua string of the payload is part of the timed work, as string.unpack can read only
    // from a string.
    lua_pushlstring(f.L, reinterpret_cast<const char*>(f.decodePayload.data()), f.decodePayload.size());
    if (lua_pcall(f.L, 1, 1, 0) != LUA_OK) state.SkipWithError("decode failed");
    lua_pop(f.L, 1);
  }
  lua_pop(f.L, 1);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decodePayload.size()));
}

// cjson.decode(json_message) as a script calls it; the text is a Lua string already, so the
// baseline does not pay for making one (our decoder reads the bytes where they are).
void CjsonDecodeBench(benchmark::State& state) {
  Fixture& f = Shared();
  f.PushCjsonDecode();
  lua_getglobal(f.L, "json_message");
  for (auto _ : state) {
    // The stack holds decode, text. The first copy takes decode from -2; that shifts the text to
    // -2, so the same index then copies the text.
    lua_pushvalue(f.L, -2);
    lua_pushvalue(f.L, -2);
    if (lua_pcall(f.L, 1, 1, 0) != LUA_OK) state.SkipWithError("decode failed");
    lua_pop(f.L, 1);
  }
  lua_pop(f.L, 2);
  // Counts JSON bytes, not payload bytes, so this rate is over a different size from our
  // decoder's; times per iteration are what compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.jsonSize));
}

void OursEncode(benchmark::State& state, const char*) {
  Fixture& f = Shared();
  // Stays on top for the whole loop; the encoder is given it by index -1.
  lua_getglobal(f.L, "encode_message");
  for (auto _ : state) {
    std::span<const std::uint8_t> bytes;
    int length = 0;
    if (!f.mgr.LuaTableToBytes(f.L, -1, bytes, length)) state.SkipWithError("encode failed");
    // Keeps the result in use, so the compiler has no ground to drop the work that made it.
    benchmark::DoNotOptimize(bytes.data());
  }
  lua_pop(f.L, 1);
}

void HandEncodeBench(benchmark::State& state) {
  Fixture& f = Shared();
  lua_getglobal(f.L, "encode_message");
  for (auto _ : state) {
    if (HandEncode(f.L, f.handBuffer) == 0) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(f.handBuffer);
  }
  lua_pop(f.L, 1);
}

void LuaEncodeBench(benchmark::State& state) {
  Fixture& f = Shared();
  lua_getglobal(f.L, "lua_encode");
  lua_getglobal(f.L, "encode_message");
  for (auto _ : state) {
    // The same double copy from -2 as in CjsonDecodeBench: first the function, then the message.
    lua_pushvalue(f.L, -2);
    lua_pushvalue(f.L, -2);
    if (lua_pcall(f.L, 1, 1, 0) != LUA_OK) state.SkipWithError("encode failed");
    lua_pop(f.L, 1);
  }
  lua_pop(f.L, 2);
}

// Instruction counts: the two sides of a case run in one process, in alternating blocks of
// messages, each side inside a function of its own (OursMessages, BaselineMessages), so that
// valgrind's callgrind can count each side's instructions alone (their inclusive costs), with the
// set-up and the checks of the fixture left out. One process for both sides also gives both the
// same Lua state and string hash seed, on which the cost of Lua's tables depends a little.
[[gnu::noinline]] bool OursMessages(Fixture& f, bool decode, int messages) {
  std::span<const std::uint8_t> bytes;
  int length = 0;
  for (int i = 0; i < messages; ++i) {
    if (decode) {
      // Each table is popped at once, so the stack does not grow with the number of messages.
      if (!f.mgr.BytesToLuaTable(f.L, f.decodePayload)) return false;
      lua_pop(f.L, 1);
    } else if (!f.mgr.LuaTableToBytes(f.L, -1, bytes, length)) {
      return false;
    }
  }
  return true;
}

// REQUIRES for decoding: the keys pushed (PushKeys) at `keys`, as in the timed case.
[[gnu::noinline]] bool BaselineMessages(Fixture& f, bool decode, int keys, int messages) {
  // For encoding, the message must be on top of the stack, as HandEncode requires; keys is then
  // not used.
  for (int i = 0; i < messages; ++i) {
    if (decode) {
      if (!HandDecode(f.L, keys, f.decodePayload)) return false;
      lua_pop(f.L, 1);
    } else if (HandEncode(f.L, f.handBuffer) == 0) {
      return false;
    }
  }
  return true;
}

// --instructions=decode|encode [--messages=N]: runs both sides N times each (default 1000), in
// blocks of 50, and exits, for scripts/bench-callgrind.
std::optional<int> RunForInstructionCount(int argc, char** argv) {
  const std::optional<bench::InstructionCountArgs> args =
      bench::ParseInstructionCountArgs(argc, argv, "protocol_codec_bench", "messages", 1000, {"decode", "encode"});
  // No value sends main on to the ordinary benchmarks; an empty mode ends the program with status
  // 1 instead.
  if (!args) return std::nullopt;
  if (args->mode.empty()) return 1;
  const std::string_view which = args->mode;
  const bool decode = which == "decode";
  const int messages = args->count;
  Fixture& f = Shared();
  const int keys = PushKeys(f.L);
  lua_getglobal(f.L, "encode_message");  // on top, for the encoders
  // Collects what the fixture's checks left behind, so that the garbage is not charged to
  // whichever side runs first.
  lua_gc(f.L, LUA_GCCOLLECT);
  constexpr int kBlock = 50;
  for (int done = 0; done < messages; done += kBlock) {
    // The last block may be short: 120 messages run as 50, 50 and 20 on each side.
    const int block = std::min(kBlock, messages - done);
    if (!OursMessages(f, decode, block) || !BaselineMessages(f, decode, keys, block)) {
      std::fprintf(stderr, "protocol_codec_bench: a %.*s failed\n", static_cast<int>(which.size()), which.data());
      return 1;
    }
  }
  // Back to the height before PushKeys: drops the keys and the message above them.
  lua_settop(f.L, keys - 1);
  std::printf("%d messages each\n", messages);
  return 0;
}

// Our decoder is registered once for each baseline, so each case has its own run of it beside the
// one it is compared with. The two names of a case differ only after the slash.
BENCHMARK_CAPTURE(OursDecode, decode_vs_handwritten, "")->Name("decode_vs_handwritten/ours");
BENCHMARK(HandDecodeBench)->Name("decode_vs_handwritten/baseline");
BENCHMARK_CAPTURE(OursDecode, decode_vs_lua, "")->Name("decode_vs_lua/ours");
BENCHMARK(LuaDecodeBench)->Name("decode_vs_lua/baseline");
BENCHMARK_CAPTURE(OursDecode, decode_vs_cjson, "")->Name("decode_vs_cjson/ours");
BENCHMARK(CjsonDecodeBench)->Name("decode_vs_cjson/baseline");
BENCHMARK_CAPTURE(OursEncode, encode_vs_handwritten, "")->Name("encode_vs_handwritten/ours");
BENCHMARK(HandEncodeBench)->Name("encode_vs_handwritten/baseline");
BENCHMARK_CAPTURE(OursEncode, encode_vs_lua, "")->Name("encode_vs_lua/ours");
BENCHMARK(LuaEncodeBench)->Name("encode_vs_lua/baseline");

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  // Tests whether there is a status, not whether it is nonzero: a successful count returns 0 and
  // must also end the program here.
  if (const std::optional<int> status = kingdoms::RunForInstructionCount(argc, argv)) return *status;
  return kingdoms::bench::RunWithRatios(argc, argv);
}
