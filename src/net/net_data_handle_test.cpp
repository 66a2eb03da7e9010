#include "net/net_data_handle.h"

#include <gtest/gtest.h>

#include <span>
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

// A frame that wraps around the end of the receive ring is copied in as its two parts; the taker
// gets them joined and whatever it held before is gone. A full queue copies nothing.
TEST(NetDataQueueTest, APayloadCopiedInPartsIsTakenWhole) {
  NetDataQueue queue;
  const std::vector<std::uint8_t> ring = {0xC, 0xD, 0x1, 0x2, 0xA, 0xB};
  const std::span<const std::uint8_t> bytes(ring);
  ASSERT_TRUE(queue.AddNetData(bytes.subspan(4), bytes.first(2)));
  ASSERT_TRUE(queue.AddNetData(bytes.subspan(2, 2), {}));
  std::vector<std::uint8_t> taken = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(queue.Take(taken));
  EXPECT_EQ(taken, (std::vector<std::uint8_t>{0xA, 0xB, 0xC, 0xD}));
  ASSERT_TRUE(queue.Take(taken));
  EXPECT_EQ(taken, (std::vector<std::uint8_t>{0x1, 0x2})) << "the storage handed back held a longer payload";
  EXPECT_FALSE(queue.Take(taken));
  EXPECT_EQ(taken, (std::vector<std::uint8_t>{0x1, 0x2})) << "nothing waited: the buffer is left alone";

  for (std::size_t i = 0; i + 1 < NetDataQueue::kSlots; ++i) ASSERT_TRUE(queue.AddNetData(bytes.first(1), {}));
  EXPECT_FALSE(queue.AddNetData(bytes, {}));
  EXPECT_EQ(queue.Count(), NetDataQueue::kSlots - 1);
}

// A slot keeps the storage a taker hands back only up to kKeptSlotBytes: a buffer that once held
// a long payload does not stay behind in the queue.
TEST(NetDataQueueTest, ASlotKeepsNoLargeStorage) {
  NetDataQueue queue;
  const std::vector<std::uint8_t> small = {1, 2, 3};
  for (const std::size_t handedBack : {std::size_t{64}, NetDataQueue::kKeptSlotBytes * 16}) {
    SCOPED_TRACE(handedBack);
    // The slot that gets the handed-back storage is the one the next full round reaches again.
    ASSERT_TRUE(queue.AddNetData(small, {}));
    std::vector<std::uint8_t> large;
    large.reserve(handedBack);
    ASSERT_TRUE(queue.Take(large));
    for (std::size_t i = 0; i + 1 < NetDataQueue::kSlots; ++i) {
      std::vector<std::uint8_t> passing;
      ASSERT_TRUE(queue.AddNetData(small, {}));
      ASSERT_TRUE(queue.Take(passing));
    }
    ASSERT_TRUE(queue.AddNetData(small, {}));
    std::vector<std::uint8_t> fresh;
    ASSERT_TRUE(queue.Take(fresh));
    EXPECT_EQ(fresh, small);
    if (handedBack <= NetDataQueue::kKeptSlotBytes) {
      EXPECT_GE(fresh.capacity(), handedBack) << "small storage is reused";
    } else {
      EXPECT_LE(fresh.capacity(), NetDataQueue::kKeptSlotBytes);
    }
  }
}

}  // namespace
}  // namespace kingdoms
