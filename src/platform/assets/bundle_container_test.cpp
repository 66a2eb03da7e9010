// The container: writer and reader round trip, determinism, compression choice, both format
// versions, and the refusal of truncated, corrupt, oversized and unknown-version files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/asset_test_files.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_format.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/text_asset.h"
#include "platform/assets/version1_bundle_sample.h"
#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::Bytes;
using testing::ToBytes;

// The sequence of mt19937 is fixed by the C++ standard, so a size and a seed name the same bytes
// in every run. Tests rely on this to rebuild an asset's content instead of keeping it.
Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string Repeated(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "the receive buffer grows in 64 KiB steps; ";
  // The loop adds whole 42-character sentences and overshoots; the cut makes the length exact. For
  // 4000, 96 copies give 4032 characters, and the last 32 go.
  text.resize(size);
  return text;
}

// Three text assets: one compressible, one not, one empty.
Bytes SampleBundle(BundleWriter::Options options = {}) {
  BundleWriter writer(options);
  writer.AddAsset("Assets/AssetBundles/Config/a.txt", AssetType::TextAsset, Repeated(4000));
  // The round-trip test builds its expected bytes with the same size and seed; change them
  // together.
  writer.AddAsset("Assets/AssetBundles/Config/noise.bin", AssetType::TextAsset, RandomBytes(3000, 7));
  writer.AddAsset("Assets/AssetBundles/Config/empty.txt", AssetType::TextAsset, std::string_view());
  return writer.Finish();
}

// Searches from the newest line back and skips other log types. With no error logged it returns an
// empty string, so a HasSubstr check on it fails with a readable message.
std::string LastError(const LogCapture& log) {
  for (auto it = log.Lines().rbegin(); it != log.Lines().rend(); ++it) {
    if (it->type == LogType::Error) return it->text;
  }
  return {};
}

Bytes Version1Sample() { return Bytes(std::begin(testing::kVersion1Bundle), std::end(testing::kVersion1Bundle)); }

// A file of each format version, for the checks that every version must pass.
struct VersionedFile {
  const char* what;
  Bytes file;
};
// The version 2 file comes from today's writer, the version 1 file from fixed bytes, so a change
// to the writer alters what the first one tests but not the second.
std::vector<VersionedFile> FilesOfEachVersion() {
  return {{"version 2", SampleBundle()}, {"version 1 (kept sample)", Version1Sample()}};
}

// Writes the lowest byte first: 0x0102 puts 0x02 at `at`, 0x01 after it and zeros in the other six
// places. The caller must leave eight bytes from `at` on.
void PutLe64(Bytes& file, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Recomputes the header checksum after a deliberate header edit.
void ResealHeader(Bytes& file) {
  // The checksum sits in bytes 40 to 47 and covers the 40 bytes before it. Resealing lets an
  // edited field get past the checksum, so that the check of the field itself is what refuses the
  // file.
  PutLe64(file, 40, bundle_format::Checksum(std::span<const std::uint8_t>(file.data(), 40)));
}

TEST(BundleContainerTest, RoundTripKeepsNamesOrderTypesAndBytes) {
  const Bytes noise = RandomBytes(3000, 7);
  auto bundle = AssetBundle::LoadFromMemory(SampleBundle(), "sample");
  ASSERT_NE(bundle, nullptr);
  EXPECT_THAT(bundle->GetAllAssetNames(),
              ::testing::ElementsAre("Assets/AssetBundles/Config/a.txt", "Assets/AssetBundles/Config/noise.bin",
                                     "Assets/AssetBundles/Config/empty.txt"));
  EXPECT_TRUE(bundle->Contains("Assets/AssetBundles/Config/noise.bin"));
  // Lookup takes the whole path as it was added; a trailing part of it does not match.
  EXPECT_FALSE(bundle->Contains("Config/noise.bin"));
  EXPECT_EQ(bundle->GetAssetType("Assets/AssetBundles/Config/a.txt"), AssetType::TextAsset);

  auto* text = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/Config/a.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), Repeated(4000));
  EXPECT_EQ(text->name(), "a");
  auto* binary = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/Config/noise.bin");
  ASSERT_NE(binary, nullptr);
  EXPECT_TRUE(std::equal(binary->bytes().begin(), binary->bytes().end(), noise.begin(), noise.end()));
  auto* empty = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/Config/empty.txt");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->text().empty());
  // Decoded once: the same object each time.
  EXPECT_EQ(bundle->LoadAsset("Assets/AssetBundles/Config/a.txt"), text);
  // Comparing pointers checks two things at once: the order is that of AddAsset, and the three
  // objects loaded above are reused, not decoded again.
  EXPECT_EQ(bundle->LoadAllAssets(), (std::vector<Object*>{text, binary, empty}));
}

TEST(BundleContainerTest, CompressesOnlyWhereItPaysAndRebuildsByteIdentical) {
  struct Case {
    std::uint16_t version;
    bundle_format::Compression codec;
  };
  for (const Case c : {Case{2, bundle_format::Compression::Lz4}, Case{1, bundle_format::Compression::Zstd}}) {
    const BundleWriter::Options options{.formatVersion = c.version};
    const Bytes file = SampleBundle(options);
    // A second build from the same input must match byte for byte, so nothing that varies between
    // runs, such as a time or an address, may get into the file.
    EXPECT_EQ(file, SampleBundle(options)) << c.version;
    std::string error;
    auto layout = bundle_format::Parse(file, true, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->version, c.version);
    ASSERT_EQ(layout->entries.size(), 3u);
    EXPECT_EQ(layout->entries[0].compression, c.codec) << c.version;
    EXPECT_LT(layout->entries[0].storedSize, 1000u);
    // Noise does not shrink, so the writer falls back to Stored, where the stored size equals the
    // full 3000 bytes.
    EXPECT_EQ(layout->entries[1].compression, bundle_format::Compression::Stored);
    EXPECT_EQ(layout->entries[1].storedSize, 3000u);
    EXPECT_EQ(layout->entries[2].storedSize, 0u);
  }
}

TEST(BundleContainerTest, WritesVersion2ByDefault) {
  const Bytes file = SampleBundle();
  // Reads the raw bytes, not Parse, to pin the place and byte order of the version: a 16-bit
  // number at offset 8, low byte first.
  EXPECT_EQ(file[8], 2);
  EXPECT_EQ(file[9], 0);
}

// A saving under a quarter is not worth decompressing: such an asset is stored as is.
TEST(BundleContainerTest, StoresAssetsThatCompressionBarelyShrinks) {
  // Noise with a run of zeros in every 50 bytes: 10 zeros save less than a fifth, 25 nearly half.
  Bytes barely = RandomBytes(40000, 3);
  // The 800 runs zero 8000 of 40000 bytes. Even if they vanished entirely, the saving would be
  // 20%, short of the 10000 bytes that make a quarter.
  for (std::size_t i = 0; i + 10 < barely.size(); i += 50) std::fill_n(barely.begin() + static_cast<std::ptrdiff_t>(i), 10, 0);
  Bytes half = RandomBytes(40000, 4);
  // Here 20000 bytes are zero, so a codec can spend a good deal on describing the runs and still
  // save the quarter.
  for (std::size_t i = 0; i + 25 < half.size(); i += 50) std::fill_n(half.begin() + static_cast<std::ptrdiff_t>(i), 25, 0);
  for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
    BundleWriter writer({.formatVersion = version});
    writer.AddAsset("barely", AssetType::TextAsset, barely);
    writer.AddAsset("half", AssetType::TextAsset, half);
    std::string error;
    auto layout = bundle_format::Parse(writer.Finish(), true, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->entries[0].compression, bundle_format::Compression::Stored) << version;
    EXPECT_NE(layout->entries[1].compression, bundle_format::Compression::Stored) << version;
    // 30000 is three quarters of 40000, the point where the saving reaches a quarter.
    EXPECT_LT(layout->entries[1].storedSize, 30000u) << version;
  }
}

TEST(BundleContainerTest, Version1FilesStillOpenAndRead) {
  std::string error;
  // The sample is fixed bytes, so this catches a format change made in writer and reader alike,
  // which a round trip would miss.
  auto layout = bundle_format::Parse(Version1Sample(), true, error);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->version, 1);
  EXPECT_EQ(layout->entries[0].compression, bundle_format::Compression::Zstd);

  auto bundle = AssetBundle::LoadFromMemory(Version1Sample(), "old.assetbundle");
  ASSERT_NE(bundle, nullptr);
  const auto objects = bundle->LoadAllAssets();
  ASSERT_EQ(objects.size(), 3u);
  ASSERT_TRUE(objects[0] && objects[1] && objects[2]);
  EXPECT_EQ(static_cast<TextAsset*>(objects[0])->text(), Repeated(600));
  std::string pattern;
  // Gives 13, 180, 91, 2 and so on: the third is 2 * 167 + 13 = 347, less 256. As 167 is odd, the
  // 40 values all differ. The formula must keep matching the content of the kept sample.
  for (int i = 0; i < 40; ++i) pattern.push_back(static_cast<char>((i * 167 + 13) & 0xff));
  EXPECT_EQ(static_cast<TextAsset*>(objects[1])->text(), pattern);
  EXPECT_TRUE(static_cast<TextAsset*>(objects[2])->text().empty());

  // The writer's version-1 path still makes exactly such files.
  BundleWriter writer({.formatVersion = 1});
  writer.AddAsset("Assets/AssetBundles/Config/a.txt", AssetType::TextAsset, Repeated(600));
  writer.AddAsset("Assets/AssetBundles/Config/b.bin", AssetType::TextAsset, pattern);
  writer.AddAsset("Assets/AssetBundles/Config/empty.txt", AssetType::TextAsset, std::string_view());
  // Equality also depends on the zstd library's encoder: a release that finds a different frame
  // for the same text fails here, even though old files still open.
  EXPECT_EQ(writer.Finish(), Version1Sample());
}

TEST(BundleContainerTest, WriterRefusesBadPathsAndDuplicates) {
  LogCapture log;
  BundleWriter writer;
  EXPECT_TRUE(writer.AddAsset("a", AssetType::TextAsset, std::string_view("1")));
  EXPECT_FALSE(writer.AddAsset("a", AssetType::TextAsset, std::string_view("2")));
  EXPECT_FALSE(writer.AddAsset("", AssetType::TextAsset, std::string_view("3")));
  EXPECT_FALSE(writer.AddAsset(std::string(70000, 'x'), AssetType::TextAsset, std::string_view("4")));
  // A refused asset leaves nothing behind: the first "a" stays the one entry, and each of the
  // three refusals logs one error.
  EXPECT_EQ(writer.assetCount(), 1u);
  EXPECT_EQ(log.Count(LogType::Error), 3u);
}

TEST(BundleContainerTest, EveryTruncatedPrefixOpensAsAbsentWithOneErrorLine) {
  for (const auto& [what, file] : FilesOfEachVersion()) {
    LogCapture log;
    // Runs from the empty file up to one byte short of the whole; the complete file is left out
    // because it must open.
    for (std::size_t size = 0; size < file.size(); ++size) {
      // The capture lives through the whole loop, so the count is compared with the one before
      // this prefix, not with 1.
      const std::size_t before = log.Count(LogType::Error);
      auto bundle = AssetBundle::LoadFromMemory(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)),
                                                "cut.assetbundle");
      EXPECT_EQ(bundle, nullptr) << what << ": prefix of " << size << " bytes opened";
      ASSERT_EQ(log.Count(LogType::Error), before + 1) << what << " " << size;
      EXPECT_THAT(LastError(log), HasSubstr("cut.assetbundle")) << what << " " << size;
    }
  }
}

TEST(BundleContainerTest, EveryBitFlipIsRefusedAtOpenOrAtRead) {
  for (const auto& [what, file] : FilesOfEachVersion()) {
    LogCapture log;
    for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
      Bytes flipped = file;
      // Walks the file bit by bit: bit 13, for example, is byte 1 with mask 0x20.
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      auto bundle = AssetBundle::LoadFromMemory(std::move(flipped), "flipped");
      if (bundle == nullptr) continue;
      // Only the data area is checked late: the flipped asset must read as absent.
      const auto objects = bundle->LoadAllAssets();
      // Exactly one null is wanted. None would mean that the flip went unnoticed, so each data
      // byte has to be covered by some asset's checksum; two would mean that damage to one asset
      // spoils another.
      EXPECT_EQ(std::count(objects.begin(), objects.end(), nullptr), 1) << what << " bit " << bit;
      EXPECT_THAT(LastError(log), HasSubstr("corrupt data")) << what << " " << bit;
    }
  }
}

TEST(BundleContainerTest, RefusesUnknownVersionFlagsAndTrailingBytesWithReasons) {
  struct Case {
    const char* what;
    void (*edit)(Bytes&);
    const char* reason;
  };
  // The version and flag cases reseal the header, or they would all end as "corrupt header";
  // "header edit" leaves the checksum stale on purpose. "other magic" is not resealed either and
  // still expects its own reason, which holds the reader to checking the magic before the
  // checksum. The index edit changes the last byte because the index ends the file.
  const Case cases[] = {
      {"version 3",
       [](Bytes& f) {
         f[8] = 3;
         ResealHeader(f);
       },
       "unknown format version 3"},
      {"version 0",
       [](Bytes& f) {
         f[8] = 0;
         ResealHeader(f);
       },
       "unknown format version 0"},
      {"a flag",
       [](Bytes& f) {
         f[10] = 1;
         ResealHeader(f);
       },
       "unknown flags"},
      {"trailing byte", [](Bytes& f) { f.push_back(0); }, "oversized"},
      {"other magic", [](Bytes& f) { f[0] = 'X'; }, "bad magic"},
      {"header edit", [](Bytes& f) { f[12] ^= 1; }, "corrupt header"},
      {"index edit", [](Bytes& f) { f.back() ^= 1; }, "corrupt index"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Bytes file = SampleBundle();
    c.edit(file);
    EXPECT_EQ(AssetBundle::LoadFromMemory(std::move(file), "edited"), nullptr) << c.what;
    EXPECT_THAT(LastError(log), HasSubstr(c.reason)) << c.what;
    EXPECT_EQ(log.Count(LogType::Error), 1u) << c.what;
  }
}

// Builds a file whose index says what the test wants, with valid checksums.
Bytes Forge(bundle_format::Entry entry, const Bytes& data, std::uint16_t version = bundle_format::kVersion) {
  // Clamps the range to `data` for the checksum alone, while the entry keeps its bad numbers for
  // the reader to find. Offset 90 with 20 stored bytes in 100 hashes the last 10; offset 101
  // hashes nothing. Without the clamp, subspan would be called out of range.
  entry.checksum = bundle_format::Checksum(std::span<const std::uint8_t>(data).subspan(
      std::min<std::size_t>(entry.offset, data.size()),
      std::min<std::size_t>(entry.storedSize, data.size() - std::min<std::size_t>(entry.offset, data.size()))));
  return bundle_format::Serialize({entry}, data, version);
}

// The one asset of a bundle written with `options`, its index entry and its stored bytes.
struct OneAsset {
  bundle_format::Entry entry;
  Bytes stored;
};
OneAsset WriteOne(std::string_view content, BundleWriter::Options options = {}) {
  BundleWriter writer(options);
  writer.AddAsset("a", AssetType::TextAsset, content);
  const Bytes file = writer.Finish();
  std::string error;
  auto layout = bundle_format::Parse(file, true, error);
  // The data area starts right after the header, and with one asset it holds just that asset's
  // stored form. Entry offsets count from the start of this area, so the entry and these bytes can
  // go to Forge unchanged.
  const auto data = file.begin() + static_cast<std::ptrdiff_t>(bundle_format::kHeaderSize);
  return {layout->entries.at(0), Bytes(data, data + static_cast<std::ptrdiff_t>(layout->dataSize))};
}

TEST(BundleContainerTest, RefusesIndexEntriesOutsideTheDataAndImpossibleSizes) {
  const Bytes data(100, 'x');
  struct Case {
    const char* what;
    std::uint64_t offset, stored, full;
    bundle_format::Compression compression;
  };
  // Each row breaks one rule. 90 + 20 = 110 runs past the 100 bytes, and an offset of 101 is
  // refused even for an empty range. The wrapping offset is 2^64 - 6: adding 10 wraps round to 4,
  // which a plain check of the sum against 100 would accept. A Stored entry needs equal sizes, and
  // a compressed one may not be larger than its full size.
  const Case cases[] = {
      {"past the end", 90, 20, 20, bundle_format::Compression::Stored},
      {"offset past the end", 101, 0, 0, bundle_format::Compression::Stored},
      {"wrapping offset", ~std::uint64_t{0} - 5, 10, 10, bundle_format::Compression::Stored},
      {"stored size differs", 0, 10, 11, bundle_format::Compression::Stored},
      {"full size beyond the limit", 0, 10, bundle_format::kMaxAssetSize + 1, bundle_format::Compression::Zstd},
      {"LZ4 block larger than its full size", 0, 10, 9, bundle_format::Compression::Lz4},
      {"zstd frame larger than its full size", 0, 10, 9, bundle_format::Compression::Zstd},
  };
  for (const Case& c : cases) {
    LogCapture log;
    bundle_format::Entry entry{"a", AssetType::TextAsset, c.compression, c.offset, c.stored, c.full, 0};
    EXPECT_EQ(AssetBundle::LoadFromMemory(Forge(entry, data), "forged"), nullptr) << c.what;
    EXPECT_EQ(log.Count(LogType::Error), 1u) << c.what;
  }
}

TEST(BundleContainerTest, RefusesLz4InAVersion1File) {
  const OneAsset lz4 = WriteOne(Repeated(4000));
  ASSERT_EQ(lz4.entry.compression, bundle_format::Compression::Lz4);
  LogCapture log;
  EXPECT_EQ(AssetBundle::LoadFromMemory(Forge(lz4.entry, lz4.stored, 1), "old.assetbundle"), nullptr);
  // The 2 is the number that stands for Lz4 in the index.
  EXPECT_THAT(LastError(log), HasSubstr("unknown compression 2"));
  // The same entry and bytes open as version 2, which shows that the refusal above comes from the
  // version and not from the forging.
  EXPECT_NE(AssetBundle::LoadFromMemory(Forge(lz4.entry, lz4.stored, 2), "new.assetbundle"), nullptr);
}

// Compressed data whose checksum was made to match (as a faulty writer would) still has to make
// exactly the index's full size.
TEST(BundleContainerTest, RefusesWrongFullSizesAndCutOrCorruptCompressedData) {
  struct Case {
    const char* what;
    void (*edit)(OneAsset&);
    const char* lz4Reason;
  };
  // The edits change the entry or the stored bytes, and Forge then computes a matching checksum,
  // so the decoder is what has to notice. With the full size one more, LZ4 makes 4000 bytes and
  // the count check fails; with one less, the block would overrun 3999 bytes and LZ4 itself gives
  // up.
  const Case cases[] = {
      {"full size one more", [](OneAsset& a) { ++a.entry.fullSize; }, "makes 4000 bytes, not 4001"},
      {"full size one less", [](OneAsset& a) { --a.entry.fullSize; }, "corrupt LZ4 block"},
      {"full size zero",
       [](OneAsset& a) {
         // The stored size must drop to zero as well: an entry stored larger than its full size is
         // refused at open and would not reach the decoder.
         a.entry.fullSize = 0;
         a.entry.storedSize = 0;
       },
       "corrupt LZ4 block"},
      {"last byte cut", [](OneAsset& a) { --a.entry.storedSize; }, "corrupt LZ4 block"},
      {"cut in half", [](OneAsset& a) { a.entry.storedSize /= 2; }, "corrupt LZ4 block"},
      {"nothing stored", [](OneAsset& a) { a.entry.storedSize = 0; }, "corrupt LZ4 block"},
      // An LZ4 block opening with a copy from 65535 bytes back, before the start.
      {"copy from before the start",
       [](OneAsset& a) {
         // As an LZ4 token, 0x00 means no literals and a copy of the minimum 4 bytes; the next two
         // bytes are the distance, low byte first. In the version 1 run the same edit destroys the
         // zstd magic number, so that read fails too.
         a.stored[0] = 0x00;
         a.stored[1] = 0xff;
         a.stored[2] = 0xff;
       },
       "corrupt LZ4 block"},
  };
  for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
    for (const Case& c : cases) {
      OneAsset asset = WriteOne(Repeated(4000), {.formatVersion = version});
      ASSERT_NE(asset.entry.compression, bundle_format::Compression::Stored);
      c.edit(asset);
      LogCapture log;
      auto bundle = AssetBundle::LoadFromMemory(Forge(asset.entry, asset.stored, version), "forged.assetbundle");
      // The index is consistent and the checksum matches, so opening succeeds; the fault shows
      // when the asset is read.
      ASSERT_NE(bundle, nullptr) << version << " " << c.what;
      EXPECT_EQ(bundle->LoadAsset("a"), nullptr) << version << " " << c.what;
      EXPECT_THAT(LastError(log), HasSubstr("corrupt data")) << version << " " << c.what;
      // The exact codec reason is checked for LZ4, whose messages are the project's own; zstd
      // messages carry text from the library.
      if (version == 2) {
        EXPECT_THAT(LastError(log), HasSubstr(c.lz4Reason)) << c.what;
      }
      EXPECT_EQ(log.Count(LogType::Error), 1u) << version << " " << c.what;
    }
  }
}

// Every byte of a block changed, checksum resealed, so that the decoder itself sees it: the read
// either fails or makes exactly the full size, and never reads or writes outside its buffers
// (the sanitizer builds watch that).
TEST(BundleContainerTest, EveryChangedByteOfABlockReachesTheDecoderSafely) {
  // The repeated sentence gives the codecs copies from further back, and the run of x a copy that
  // overlaps its own output, so changed bytes hit both kinds.
  std::string content = Repeated(2000) + std::string(500, 'x');
  for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
    const OneAsset honest = WriteOne(content, {.formatVersion = version});
    ASSERT_NE(honest.entry.compression, bundle_format::Compression::Stored);
    std::size_t refused = 0;
    for (std::size_t at = 0; at < honest.stored.size(); ++at) {
      // The byte may already be 0x00 or 0xff, but flipping bit 0x10 makes a real change at every
      // position. In an LZ4 token that bit belongs to the literal length.
      for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xff}, std::uint8_t(honest.stored[at] ^ 0x10)}) {
        OneAsset asset = honest;
        asset.stored[at] = value;
        LogCapture log;
        auto bundle = AssetBundle::LoadFromMemory(Forge(asset.entry, asset.stored, version), "changed.assetbundle");
        ASSERT_NE(bundle, nullptr);
        auto* text = bundle->LoadAsset<TextAsset>("a");
        if (text == nullptr) {
          ++refused;
          EXPECT_THAT(LastError(log), HasSubstr("corrupt data")) << version << " byte " << at;
        } else {
          // A changed literal can still decode to the right length with other text. The resealed
          // checksum covers the changed bytes, so nothing can tell, and the size is all that may
          // be required.
          EXPECT_EQ(text->bytes().size(), content.size()) << version << " byte " << at;
        }
      }
    }
    // Guards the test itself: with no refusal at all, the changes would not be reaching the
    // decoder.
    EXPECT_GT(refused, 0u) << version;
  }
}

TEST(BundleContainerTest, DecompressionIsBoundedByTheFullSize) {
  // 10 MB of zeros under an index entry that promises 1000 bytes (or, for an LZ4 block, which
  // cannot shrink zeros as far, its own stored size).
  for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
    OneAsset bomb = WriteOne(std::string(10'000'000, '\0'), {.formatVersion = version});
    ASSERT_NE(bomb.entry.compression, bundle_format::Compression::Stored);
    // The promise may not fall below the stored size, or the index check would refuse the file at
    // open. An LZ4 block needs about one byte for every 255 repeated ones, so 10,000,000 zeros
    // take some 39 KB, and that becomes the promised size, still far below what the block makes.
    bomb.entry.fullSize = std::max<std::uint64_t>(1000, bomb.entry.storedSize);
    LogCapture log;
    auto bundle = AssetBundle::LoadFromMemory(Forge(bomb.entry, bomb.stored, version), "bomb.assetbundle");
    ASSERT_NE(bundle, nullptr) << version;
    EXPECT_EQ(bundle->LoadAsset("a"), nullptr) << version;
    EXPECT_THAT(LastError(log), HasSubstr("corrupt data")) << version;
  }
}

TEST(BundleContainerTest, OpensFromAFileAndNamesAMissingOne) {
  ScopedTempFolder folder;
  const std::string path = folder.Path() + "/sample.assetbundle";
  BundleWriter writer;
  writer.AddAsset("Assets/AssetBundles/a.txt", AssetType::TextAsset, std::string_view("mapped"));
  ASSERT_TRUE(writer.WriteFile(path));
  auto bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  auto* text = bundle->LoadAsset<TextAsset>("Assets/AssetBundles/a.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "mapped");

  LogCapture log;
  EXPECT_EQ(AssetBundle::LoadFromFile(folder.Path() + "/missing.assetbundle"), nullptr);
  EXPECT_THAT(LastError(log), HasSubstr("missing.assetbundle"));
  // This file exists but holds no bytes, so the expected reason is the missing header, not a
  // failure to find the file.
  std::ofstream(folder.Path() + "/empty.assetbundle").close();
  EXPECT_EQ(AssetBundle::LoadFromFile(folder.Path() + "/empty.assetbundle"), nullptr);
  EXPECT_THAT(LastError(log), HasSubstr("truncated header"));
}

TEST(BundleContainerTest, Sha256CutTo128BitsOfBytesAndFiles) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223 b00361a396177a9cb410ff61f20015ad
  EXPECT_EQ(BundleFile::Sha256_128(ToBytes("abc")), "ba7816bf8f01cfea414140de5dae2223");
  ScopedTempFolder folder;
  const std::string path = folder.Path() + "/abc";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before they
  // are hashed.
  std::ofstream(path) << "abc";
  EXPECT_EQ(BundleFile::Sha256_128(std::filesystem::path(path)), "ba7816bf8f01cfea414140de5dae2223");
  LogCapture log;
  EXPECT_EQ(BundleFile::Sha256_128(std::filesystem::path(folder.Path() + "/none")), "");
  EXPECT_EQ(log.Count(LogType::Error), 1u);
}

}  // namespace
}  // namespace kingdoms
