#include "net/net_data_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/net_data_queue.h"

namespace kingdoms {
namespace {

TEST(NetDataHandleTest, RingOperationsWrapAroundTheEnd) {
  std::vector<std::uint8_t> ring(8, 0);
  std::size_t start = 6;
  std::size_t end = 6;
  const std::vector<std::uint8_t> frame = {0x01, 0x02, 0xAA, 0xBB, 0xCC};
  NetDataHandle::AddBytesToLoop(ring, end, frame);
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(NetDataHandle::GetLoopBytesLen(ring, start, end), 5u);
  std::size_t at = 7;
  EXPECT_EQ(NetDataHandle::GetUshortFromLoopBytes(ring, at), 0x02AA) << "second byte at index 0";
  EXPECT_EQ(at, 1u);
  NetDataHandle::GrowLoop(ring, start, end, 16);
  EXPECT_EQ(ring.size(), 16u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
  EXPECT_EQ(NetDataHandle::GetBytesFromLoop(ring, start, 5), frame);
  EXPECT_EQ(start, 5u);
}

TEST(NetDataQueueTest, AFullQueueRefusesWithoutLosingWhatWaits) {
  NetDataQueue queue;
  for (std::uint8_t i = 0; i < 49; ++i) {
    std::vector<std::uint8_t> payload{i};
    ASSERT_TRUE(queue.AddNetData(payload));
  }
  std::vector<std::uint8_t> extra{99};
  EXPECT_FALSE(queue.AddNetData(extra));
  EXPECT_EQ(extra, std::vector<std::uint8_t>{99}) << "a refused payload stays with the caller";
  EXPECT_EQ(queue.Count(), 49u);
  for (std::uint8_t i = 0; i < 49; ++i) EXPECT_EQ(queue.Take(), std::vector<std::uint8_t>{i});
  EXPECT_FALSE(queue.Take().has_value());
}

}  // namespace
}  // namespace kingdoms
