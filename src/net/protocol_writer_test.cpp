// The writer's integer stores near the end of the encode buffer and what it leaves after the
// payload: every byte past the payload is zero, wherever the last field ended.
#include "net/protocol_writer.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "net/protocol_mgr.h"
#include "platform/device/log_capture.h"

namespace kingdoms {
namespace {

struct Width {
  const char* type;
  std::size_t bytes;
  const char* value;     // Lua expression
  std::uint64_t wire;    // the value's bytes, big-endian, in the low `bytes` bytes
};

class ProtocolWriterTest : public ::testing::Test {
 protected:
  ProtocolWriterTest() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~ProtocolWriterTest() override { lua_close(L); }

  // Encodes {_id = 1, pad = <padding bytes>, v = value, tail = tail}.
  bool Encode(ProtocolMgr& mgr, std::size_t padding, const std::string& value, std::span<const std::uint8_t>& bytes,
              int& length) {
    const std::string chunk = "return {_id = 1, pad = string.rep('\\255', " + std::to_string(padding) +
                              "), v = " + value + ", tail = {}}";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK);
    const bool ok = mgr.LuaTableToBytes(L, -1, bytes, length);
    lua_pop(L, 1);
    return ok;
  }

  lua_State* L;
};

TEST_F(ProtocolWriterTest, IntegersOfEveryWidthUpToTheLastByteAndNothingAfter) {
  const Width widths[] = {
      {"uint8", 1, "0xAB", 0xAB},
      {"int16", 2, "-2", 0xFFFE},
      {"uint32", 4, "0x01020304", 0x01020304},
      {"int64", 8, "-0x0102030405060708", 0xFEFDFCFBFAF9F8F8},
  };
  LogCapture log;
  for (const Width& width : widths) {
    ProtocolMgr mgr;
    ASSERT_TRUE(mgr.Init(std::string(R"({"struct": {}, "encode": {"1": {"pad": "binary", "v": ")") + width.type +
                         R"(", "tail": ["uint8"]}}, "decode": {}})"));
    // Room after the payload: plenty; none (the integer is stored byte by byte when fewer than 8
    // bytes are left); 7 (the 8-byte store reaches past the payload).
    const std::size_t fixed = 2 + 2 + width.bytes + 2;
    for (const std::size_t room : {std::size_t{100}, std::size_t{0}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(width.type) + " room " + std::to_string(room));
      const std::size_t padding = ProtocolMgr::kPanelSize - fixed - room;
      std::span<const std::uint8_t> bytes;
      int length = 0;
      ASSERT_TRUE(Encode(mgr, padding, width.value, bytes, length));
      ASSERT_EQ(static_cast<std::size_t>(length), ProtocolMgr::kPanelSize - room);
      const std::size_t at = 4 + padding;
      std::uint64_t wire = 0;
      for (std::size_t i = 0; i < width.bytes; ++i) wire = wire << 8 | bytes[at + i];
      EXPECT_EQ(wire, width.wire);
      EXPECT_EQ(bytes[at + width.bytes], 0);
      EXPECT_EQ(bytes[at + width.bytes + 1], 0) << "the empty list's count";
      for (std::size_t i = static_cast<std::size_t>(length); i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i << " past the payload";
      }
    }
    std::span<const std::uint8_t> bytes;
    int length = -1;
    EXPECT_FALSE(Encode(mgr, ProtocolMgr::kPanelSize - fixed + 1, width.value, bytes, length));
    EXPECT_EQ(length, 0);
  }
}

}  // namespace
}  // namespace kingdoms
