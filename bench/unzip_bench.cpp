// Unpacking a 100 MB update pack (bundles of mixed sizes, deflated) with ZipHelper against
// Info-ZIP's `unzip -o -q` of the same archive into a fresh folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_ratio.h"
#include "download/zip_helper.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The archive, made once: 200 bundles of 50 KB to 950 KB, half random (incompressible) bytes.
const fs::path& Archive() {
  // The first call builds the archive and later calls return the same path. In both benchmarks
  // that first call comes through FreshFolder while the timer is paused, so building it is never
  // timed.
  static const fs::path archive = [] {
    const fs::path root = fs::temp_directory_path() / "kingdoms-unzip-bench";
    fs::remove_all(root);
    // The fixed seed gives the same bundle bytes on every run.
    std::mt19937 random(7);
    std::size_t total = 0;
    for (int i = 0; total < 100u << 20; ++i) {
      // Sizes step by 37 KB and wrap at 900: i = 0 gives 50 KB, i = 1 gives 87 KB, i = 25 gives 75
      // KB (925 % 900 = 25).
      const std::size_t size = (50 + (i * 37) % 900) * 1024;
      std::string bytes(size, '\0');
      for (std::size_t j = 0; j < size; ++j) bytes[j] = j % 2 == 0 ? static_cast<char>(random()) : 'k';
      fs::create_directories(root / "pack/AssetBundles/ui");
      // The temporary stream closes at the end of this statement, so the bundle is flushed before
      // CompressFile reads it.
      std::ofstream(root / "pack/AssetBundles/ui" / ("bundle" + std::to_string(i) + ".assetbundle"), std::ios::binary)
          << bytes;
      total += size;
    }
    if (!ZipHelper::CompressFile((root / "pack/AssetBundles").string(), (root / "update.zip").string(), "", "", 6)
             .ok()) {
      std::abort();
    }
    return root / "update.zip";
  }();
  return archive;
}

// Empties a folder beside the archive, so no iteration unpacks over the last one's files. An empty
// name would delete the archive itself.
fs::path FreshFolder(const char* name) {
  const fs::path folder = Archive().parent_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void Unpack_ours(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = FreshFolder("ours");
    state.ResumeTiming();
    if (!ZipHelper::DecomparessFile(Archive().string(), folder.string(), "", true).ok()) state.SkipWithError("unpack");
  }
  // The rate counts compressed archive bytes, not the unpacked size.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(Archive())));
}

void Unpack_baseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = FreshFolder("unzip");
    const std::string command = "unzip -o -q '" + Archive().string() + "' -d '" + folder.string() + "'";
    state.ResumeTiming();
    // The time includes starting the shell and the unzip process.
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(Archive())));
}

// Wall time is needed because unzip works in a child process, whose CPU time is not charged to
// this one.
BENCHMARK(Unpack_ours)->Name("Unpack100MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Unpack_baseline)->Name("Unpack100MB/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  return kingdoms::bench::RunWithRatios(argc, argv);
}
