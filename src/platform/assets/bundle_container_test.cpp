// The container: writer and reader round trip, determinism, compression choice, and the
// refusal of truncated, corrupt, oversized and unknown-version files.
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
#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

using ::testing::HasSubstr;
using testing::Bytes;
using testing::ToBytes;

Bytes RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::string Repeated(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "the receive buffer grows in 64 KiB steps; ";
  text.resize(size);
  return text;
}

// Three text assets: one compressible, one not, one empty.
Bytes SampleBundle() {
  BundleWriter writer;
  writer.AddAsset("Assets/AssetBundles/Config/a.txt", AssetType::TextAsset, Repeated(4000));
  writer.AddAsset("Assets/AssetBundles/Config/noise.bin", AssetType::TextAsset, RandomBytes(3000, 7));
  writer.AddAsset("Assets/AssetBundles/Config/empty.txt", AssetType::TextAsset, std::string_view());
  return writer.Finish();
}

std::string LastError(const LogCapture& log) {
  for (auto it = log.Lines().rbegin(); it != log.Lines().rend(); ++it) {
    if (it->type == LogType::Error) return it->text;
  }
  return {};
}

void PutLe64(Bytes& file, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Recomputes the header checksum after a deliberate header edit.
void ResealHeader(Bytes& file) {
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
  EXPECT_EQ(bundle->LoadAllAssets(), (std::vector<Object*>{text, binary, empty}));
}

TEST(BundleContainerTest, CompressesOnlyWhereItPaysAndRebuildsByteIdentical) {
  const Bytes file = SampleBundle();
  EXPECT_EQ(file, SampleBundle());
  std::string error;
  auto layout = bundle_format::Parse(file, true, error);
  ASSERT_TRUE(layout) << error;
  ASSERT_EQ(layout->entries.size(), 3u);
  EXPECT_EQ(layout->entries[0].compression, bundle_format::Compression::Zstd);
  EXPECT_LT(layout->entries[0].storedSize, 1000u);
  EXPECT_EQ(layout->entries[1].compression, bundle_format::Compression::Stored);
  EXPECT_EQ(layout->entries[1].storedSize, 3000u);
  EXPECT_EQ(layout->entries[2].storedSize, 0u);
}

TEST(BundleContainerTest, WriterRefusesBadPathsAndDuplicates) {
  LogCapture log;
  BundleWriter writer;
  EXPECT_TRUE(writer.AddAsset("a", AssetType::TextAsset, std::string_view("1")));
  EXPECT_FALSE(writer.AddAsset("a", AssetType::TextAsset, std::string_view("2")));
  EXPECT_FALSE(writer.AddAsset("", AssetType::TextAsset, std::string_view("3")));
  EXPECT_FALSE(writer.AddAsset(std::string(70000, 'x'), AssetType::TextAsset, std::string_view("4")));
  EXPECT_EQ(writer.assetCount(), 1u);
  EXPECT_EQ(log.Count(LogType::Error), 3u);
}

TEST(BundleContainerTest, EveryTruncatedPrefixOpensAsAbsentWithOneErrorLine) {
  const Bytes file = SampleBundle();
  LogCapture log;
  for (std::size_t size = 0; size < file.size(); ++size) {
    const std::size_t before = log.Count(LogType::Error);
    auto bundle = AssetBundle::LoadFromMemory(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)),
                                              "cut.assetbundle");
    EXPECT_EQ(bundle, nullptr) << "prefix of " << size << " bytes opened";
    ASSERT_EQ(log.Count(LogType::Error), before + 1) << size;
    EXPECT_THAT(LastError(log), HasSubstr("cut.assetbundle")) << size;
  }
}

TEST(BundleContainerTest, EveryBitFlipIsRefusedAtOpenOrAtRead) {
  const Bytes file = SampleBundle();
  LogCapture log;
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    Bytes flipped = file;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    auto bundle = AssetBundle::LoadFromMemory(std::move(flipped), "flipped");
    if (bundle == nullptr) continue;
    // Only the data area is checked late: the flipped asset must read as absent.
    const auto objects = bundle->LoadAllAssets();
    EXPECT_EQ(std::count(objects.begin(), objects.end(), nullptr), 1) << "bit " << bit;
    EXPECT_THAT(LastError(log), HasSubstr("corrupt data")) << bit;
  }
}

TEST(BundleContainerTest, RefusesUnknownVersionFlagsAndTrailingBytesWithReasons) {
  struct Case {
    const char* what;
    void (*edit)(Bytes&);
    const char* reason;
  };
  const Case cases[] = {
      {"version 2",
       [](Bytes& f) {
         f[8] = 2;
         ResealHeader(f);
       },
       "unknown format version 2"},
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
Bytes Forge(bundle_format::Entry entry, const Bytes& data) {
  entry.checksum = bundle_format::Checksum(std::span<const std::uint8_t>(data).subspan(
      std::min<std::size_t>(entry.offset, data.size()),
      std::min<std::size_t>(entry.storedSize, data.size() - std::min<std::size_t>(entry.offset, data.size()))));
  return bundle_format::Serialize({entry}, data);
}

TEST(BundleContainerTest, RefusesIndexEntriesOutsideTheDataAndImpossibleSizes) {
  const Bytes data(100, 'x');
  struct Case {
    const char* what;
    std::uint64_t offset, stored, full;
    bundle_format::Compression compression;
  };
  const Case cases[] = {
      {"past the end", 90, 20, 20, bundle_format::Compression::Stored},
      {"offset past the end", 101, 0, 0, bundle_format::Compression::Stored},
      {"wrapping offset", ~std::uint64_t{0} - 5, 10, 10, bundle_format::Compression::Stored},
      {"stored size differs", 0, 10, 11, bundle_format::Compression::Stored},
      {"full size beyond the limit", 0, 10, bundle_format::kMaxAssetSize + 1, bundle_format::Compression::Zstd},
  };
  for (const Case& c : cases) {
    LogCapture log;
    bundle_format::Entry entry{"a", AssetType::TextAsset, c.compression, c.offset, c.stored, c.full, 0};
    EXPECT_EQ(AssetBundle::LoadFromMemory(Forge(entry, data), "forged"), nullptr) << c.what;
    EXPECT_EQ(log.Count(LogType::Error), 1u) << c.what;
  }
}

TEST(BundleContainerTest, DecompressionIsBoundedByTheFullSize) {
  // A frame of 10 MB of zeros under an index entry that promises 1000 bytes.
  BundleWriter writer;
  writer.AddAsset("bomb", AssetType::TextAsset, std::string(10'000'000, '\0'));
  std::string error;
  const Bytes honest = writer.Finish();
  auto layout = bundle_format::Parse(honest, true, error);
  ASSERT_TRUE(layout);
  bundle_format::Entry entry = layout->entries[0];
  ASSERT_EQ(entry.compression, bundle_format::Compression::Zstd);
  entry.fullSize = 1000;
  const Bytes data(honest.begin() + bundle_format::kHeaderSize,
                   honest.begin() + static_cast<std::ptrdiff_t>(bundle_format::kHeaderSize + layout->dataSize));
  LogCapture log;
  auto bundle = AssetBundle::LoadFromMemory(Forge(entry, data), "bomb.assetbundle");
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset("bomb"), nullptr);
  EXPECT_THAT(LastError(log), HasSubstr("corrupt data"));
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
  std::ofstream(folder.Path() + "/empty.assetbundle").close();
  EXPECT_EQ(AssetBundle::LoadFromFile(folder.Path() + "/empty.assetbundle"), nullptr);
  EXPECT_THAT(LastError(log), HasSubstr("truncated header"));
}

TEST(BundleContainerTest, Sha256CutTo128BitsOfBytesAndFiles) {
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223 b00361a396177a9cb410ff61f20015ad
  EXPECT_EQ(BundleFile::Sha256_128(ToBytes("abc")), "ba7816bf8f01cfea414140de5dae2223");
  ScopedTempFolder folder;
  const std::string path = folder.Path() + "/abc";
  std::ofstream(path) << "abc";
  EXPECT_EQ(BundleFile::Sha256_128(std::filesystem::path(path)), "ba7816bf8f01cfea414140de5dae2223");
  LogCapture log;
  EXPECT_EQ(BundleFile::Sha256_128(std::filesystem::path(folder.Path() + "/none")), "");
  EXPECT_EQ(log.Count(LogType::Error), 1u);
}

}  // namespace
}  // namespace kingdoms
