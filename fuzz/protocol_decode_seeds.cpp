// Writes the seed corpus of protocol_decode_fuzz: one valid body of every message of the fuzz
// schema, made by the encoder, each after the byte that selects its message.
#include <cstdio>
#include <fstream>
#include <lua.hpp>
#include <memory>
#include <span>
#include <string>

#include "protocol_fuzz_schema.h"
#include "net/protocol_mgr.h"

// Runs each Lua table as a chunk, encodes the result under the fuzz schema and writes it to a file
// named after the message id. The index i ties everything together: it picks the table, the id and
// the selecting byte. The first failure ends the program with status 1.
int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  // The tables stand in the order of kMessageIds. An id added there needs its table at the same
  // position, or the entry stays a null pointer.
  const char* const tables[fuzz::kMessageIds.size()] = {
      R"({u8 = 1, i8 = -1, u16 = 2, i16 = -2, u32 = 3, u = 4, i32 = -3, i = -4, u64 = 5, i64 = -5, f32 = 1.5,
          f64 = 2.5, f = 3.5, b = true, s = "三国", bin = "\0\1"})",
      R"({u8 = {1, 2}, i8 = {-1}, u16 = {2}, i16 = {-2}, u32 = {3}, u = {4}, i32 = {-3}, i = {-4}, u64 = {5},
          i64 = {-5}, f32 = {1.5}, f64 = {2.5}, f = {}, b = {1, 0}, s = {"a", ""}, bin = {"\255"}})",
      R"({hero = {id = 1, name = "关羽", items = {{id = 7, count = 2}}, pos = {x = 1, y = 2}, tags = {"x"}},
          heroes = {{id = 2, name = "", items = {}, pos = {x = 0, y = 0}, tags = {}}},
          ["local"] = {{a = 1, b = {"z"}, c = {{d = -1}}}}, inline = {deep = {deeper = {1, 2}, node = {v = 1}}}})",
      R"({v = 1, next = {v = 2, next = {v = 3}}})",
      R"({a = 1, ghosts = {}, b = 2})",
      R"({a = -1, b = -1, c = {1, -1}, d = {{id = 1, count = 2}}, e = "\0\255", g = {h = {"a", "bc"}}})",
  };
  const std::unique_ptr<lua_State, decltype(&lua_close)> state(luaL_newstate(), &lua_close);
  lua_State* L = state.get();
  luaL_openlibs(L);
  ProtocolMgr mgr;
  if (!mgr.Init(fuzz::Schema())) return 1;
  for (std::size_t i = 0; i < fuzz::kMessageIds.size(); ++i) {
    // For message 5 the chunk reads: local t = {a = 1, ghosts = {}, b = 2} t._id = 5 return t.
    const std::string chunk = "local t = " + std::string(tables[i]) + " t._id = " +
                              std::to_string(fuzz::kMessageIds[i]) + " return t";
    std::span<const std::uint8_t> bytes;
    int length = 0;
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK || !mgr.LuaTableToBytes(L, -1, bytes, length)) {
      std::fprintf(stderr, "message %d did not encode\n", fuzz::kMessageIds[i]);
      return 1;
    }
    lua_pop(L, 1);
    std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(fuzz::kMessageIds[i]), std::ios::binary);
    // The fuzz target uses this byte as an index, so 0 selects message 1 and 5 selects message 6.
    out.put(static_cast<char>(i));
    // Skips the two id bytes, 00 06 for message 6, because the fuzz target puts them back itself.
    out.write(reinterpret_cast<const char*>(bytes.data() + 2), length - 2);
    if (!out) return 1;
  }
  return 0;
}
