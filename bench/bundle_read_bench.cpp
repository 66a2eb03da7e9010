// Opening bundles and reading every asset, against reading the same files raw.
//
// Each set: 10 bundles of 20 assets of 256 KiB, made once in a temporary folder (so the files sit
// in the page cache). Incompressible assets (as pictures and sounds are) are stored as they are;
// text assets are compressed by the writer. "ContentMix" has one text asset in 20 (5% of the asset
// bytes, about 50 MB of files), "TextHeavy" one in 4 (25%). "ours" opens each bundle
// (memory-mapped), reads all its assets as text assets (every checksum checked, text
// decompressed, one byte of every page of every asset read) and unloads it; the
// "...CheckedWhole" cases open the bundles the way bytes that were checked whole on the way in
// open (a package entry, a downloaded copy that matched its manifest hash): with the header and
// index checksums only, that whole-file check itself not included. "baseline" reads each file
// with read() into a fresh buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "platform/assets/asset_bundle.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/text_asset.h"
#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

constexpr int kBundles = 10;
constexpr int kAssetsPerBundle = 20;
constexpr std::size_t kAssetSize = 256 * 1024;

struct BundleSet {
  ScopedTempFolder folder;
  std::vector<std::string> paths;
  std::size_t fileBytes = 0;
  std::size_t assetBytes = 0;

  explicit BundleSet(int textEvery) {
    std::mt19937_64 random(42);
    const std::vector<std::string> words = {"army ", "castle ", "general ", "supply ", "march ", "harvest ", "banner "};
    for (int b = 0; b < kBundles; ++b) {
      BundleWriter writer;
      for (int a = 0; a < kAssetsPerBundle; ++a) {
        const std::string name = "Assets/AssetBundles/set" + std::to_string(b) + "/asset" + std::to_string(a);
        std::string bytes;
        if (a % textEvery == 0) {
          while (bytes.size() < kAssetSize) bytes += words[random() % words.size()] + std::to_string(random() % 1000) + "\n";
          bytes.resize(kAssetSize);
        } else {
          bytes.resize(kAssetSize);
          for (auto& c : bytes) c = static_cast<char>(random());
        }
        assetBytes += bytes.size();
        writer.AddAsset(name, AssetType::TextAsset, bytes);
      }
      paths.push_back(folder.Path() + "/set" + std::to_string(b) + ".assetbundle");
      if (const Status written = writer.WriteFile(paths.back()); !written.ok()) {
        std::fprintf(stderr, "%s\n", written.message().c_str());
        std::exit(1);
      }
      fileBytes += std::filesystem::file_size(paths.back());
    }
  }
};

const BundleSet& Set(int textEvery) {
  static const BundleSet contentMix(20), textHeavy(4);
  return textEvery == 20 ? contentMix : textHeavy;
}

// A stored asset may come straight from the mapped file, whose pages are mapped only as they are
// first read; one byte of every page makes the bytes as ready to use as the baseline's copy is.
std::uint8_t TouchEveryPage(std::span<const std::uint8_t> bytes) {
  std::uint8_t seen = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 4096) seen ^= bytes[at];
  return seen;
}

void BundleRead_ours(benchmark::State& state, int textEvery, AssetBundle::Checks checks) {
  const BundleSet& set = Set(textEvery);
  for (auto _ : state) {
    for (const std::string& path : set.paths) {
      auto bundle = AssetBundle::LoadFromFile(path, {checks});
      std::uint8_t read = 0;
      for (Object* asset : bundle->LoadAllAssets()) read ^= TouchEveryPage(static_cast<TextAsset*>(asset)->bytes());
      benchmark::DoNotOptimize(read);
      bundle->Unload(true);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.fileBytes));
  state.counters["file_MB"] = static_cast<double>(set.fileBytes) / 1e6;
  state.counters["asset_MB"] = static_cast<double>(set.assetBytes) / 1e6;
}

void BundleRead_baseline(benchmark::State& state, int textEvery) {
  const BundleSet& set = Set(textEvery);
  for (auto _ : state) {
    for (const std::string& path : set.paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
      std::unique_ptr<char[]> buffer(new char[size]);
      std::size_t done = 0;
      while (done < size) {
        const ssize_t got = ::pread(fd, buffer.get() + done, size - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      ::close(fd);
      benchmark::DoNotOptimize(buffer.get());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.fileBytes));
}

constexpr auto kEverything = AssetBundle::Checks::Everything;
constexpr auto kStructure = AssetBundle::Checks::Structure;
BENCHMARK_CAPTURE(BundleRead_ours, mix, 20, kEverything)->Name("ContentMix/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_baseline, mix, 20)->Name("ContentMix/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_ours, text, 4, kEverything)->Name("TextHeavy/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_baseline, text, 4)->Name("TextHeavy/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_ours, mixWhole, 20, kStructure)->Name("ContentMixCheckedWhole/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_baseline, mixWhole, 20)->Name("ContentMixCheckedWhole/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_ours, textWhole, 4, kStructure)->Name("TextHeavyCheckedWhole/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BundleRead_baseline, textWhole, 4)->Name("TextHeavyCheckedWhole/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) { return kingdoms::bench::RunWithRatios(argc, argv); }
