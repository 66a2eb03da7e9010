/*
 * The tests feed byte streams to FrameReader in chosen pieces and check which payloads come out,
 * what state the greeting is in and how many bytes are still held. Greeting, Frame and Concat
 * build the streams, and Cut plays the receiving side. The frames come from MakeFrame, so the two
 * directions are checked against each other, while the last test pins MakeFrame's bytes on their
 * own.
 */
#include "devserver/frame_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_const.h"

namespace kingdoms {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Greeting() { return Bytes(NetConst::handshakeText.begin(), NetConst::handshakeText.end()); }

// A payload over 65535 bytes makes value() throw, which fails the test.
Bytes Frame(const Bytes& payload) { return MakeFrame(payload).value(); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Feeds `stream` in pieces of `piece` bytes and collects every payload handed out.
std::vector<Bytes> Cut(const Bytes& stream, std::size_t piece, FrameReader& reader) {
  std::vector<Bytes> payloads;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    reader.Append(std::span<const std::uint8_t>(stream).subspan(at, n));
    // Every complete frame is taken out before the next Append, and each payload is copied because
    // that Append ends the span's life.
    std::span<const std::uint8_t> payload;
    while (reader.NextPayload(payload)) payloads.emplace_back(payload.begin(), payload.end());
  }
  return payloads;
}

TEST(FrameReaderTest, GreetingThenFramesInAnyPieces) {
  const Bytes big(65535, 0xAB);
  // Holds both limits, an empty payload and the longest one, with short frames around them.
  const std::vector<Bytes> sent = {{0x03, 0xE9, 0x00}, {}, big, {0x00, 0x01}};
  Bytes stream = Greeting();
  for (const Bytes& payload : sent) stream = Concat({stream, Frame(payload)});
  // Pieces of one byte split even the length prefix, while 4096 brings the greeting, two whole
  // frames and the start of the big one in a single Append.
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, stream.size()}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    EXPECT_EQ(Cut(stream, piece, reader), sent);
    EXPECT_EQ(reader.greeting(), FrameReader::Greeting::kDone);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(FrameReaderTest, EveryPrefixHandsOutOnlyCompleteFrames) {
  const std::vector<Bytes> sent = {{0x00, 0x05, 0x01}, {0x00, 0x06}, {}};
  Bytes stream = Greeting();
  // With the 23-byte greeting and frames of 5, 4 and 2 bytes, the ends are 28, 32 and 34.
  std::vector<std::size_t> frameEnds;
  for (const Bytes& payload : sent) {
    stream = Concat({stream, Frame(payload)});
    frameEnds.push_back(stream.size());
  }
  for (std::size_t length = 0; length <= stream.size(); ++length) {
    SCOPED_TRACE(length);
    FrameReader reader;
    const std::vector<Bytes> got = Cut(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)),
                                       3, reader);
    // Counts the frames that end within the prefix: at length 31 only the first one, ending at 28,
    // is complete.
    std::size_t complete = 0;
    while (complete < frameEnds.size() && frameEnds[complete] <= length) ++complete;
    EXPECT_EQ(got, std::vector<Bytes>(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(complete)));
    EXPECT_EQ(reader.greeting(), length >= Greeting().size() ? FrameReader::Greeting::kDone
                                                              : FrameReader::Greeting::kPending);
  }
}

TEST(FrameReaderTest, AnyOtherFirstBytesRejectTheStreamForGood) {
  const Bytes greeting = Greeting();
  for (std::size_t wrong = 0; wrong < greeting.size(); ++wrong) {
    SCOPED_TRACE(wrong);
    Bytes stream = greeting;
    // Flipping one bit makes the byte differ whatever its value is.
    stream[wrong] ^= 0x20;
    FrameReader reader;
    // The correct part alone must leave the reader waiting; for wrong == 0 this appends nothing.
    reader.Append(std::span<const std::uint8_t>(stream).first(wrong));
    EXPECT_EQ(reader.greeting(), FrameReader::Greeting::kPending);
    reader.Append(std::span<const std::uint8_t>(stream).subspan(wrong));
    EXPECT_EQ(reader.greeting(), FrameReader::Greeting::kRejected);
    // A valid greeting and frame afterwards change nothing.
    const Bytes later = Concat({greeting, Frame({0x00, 0x01})});
    reader.Append(later);
    std::span<const std::uint8_t> payload;
    EXPECT_FALSE(reader.NextPayload(payload));
    EXPECT_EQ(reader.greeting(), FrameReader::Greeting::kRejected);
  }
  FrameReader framesFirst;
  // The stream starts with the length byte 0x00, which is not the greeting's first character.
  framesFirst.Append(Frame({0x03, 0xE9}));
  EXPECT_EQ(framesFirst.greeting(), FrameReader::Greeting::kRejected);
}

TEST(FrameReaderTest, HandedOutFramesAreNotKept) {
  FrameReader reader;
  reader.Append(Greeting());
  const Bytes frame = Frame(Bytes(1000, 1));
  std::span<const std::uint8_t> payload;
  // Each round adds 1002 bytes and takes the same frame out again, so nothing should pile up.
  for (int i = 0; i < 100; ++i) {
    reader.Append(frame);
    ASSERT_TRUE(reader.NextPayload(payload));
    EXPECT_EQ(payload.size(), 1000u);
  }
  // The prefix announces 65535 bytes and one has come, so no frame is ready and all three bytes
  // stay held.
  reader.Append(Bytes{0xFF, 0xFF, 0x01});
  EXPECT_FALSE(reader.NextPayload(payload));
  EXPECT_EQ(reader.buffered(), 3u);
}

TEST(MakeFrameTest, LengthPrefixBigEndianUpTo65535) {
  EXPECT_EQ(MakeFrame(Bytes{}), Bytes({0x00, 0x00}));
  EXPECT_EQ(MakeFrame(Bytes{0x03, 0xEA}), Bytes({0x00, 0x02, 0x03, 0xEA}));
  const std::optional<Bytes> longest = MakeFrame(Bytes(65535, 7));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), 65537u);
  EXPECT_EQ((*longest)[0], 0xFF);
  EXPECT_EQ((*longest)[1], 0xFF);
  // One byte more than the prefix can express gives no frame.
  EXPECT_FALSE(MakeFrame(Bytes(65536, 7)));
}

}  // namespace
}  // namespace kingdoms
