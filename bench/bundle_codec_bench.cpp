// The per-asset codecs a bundle could use, on our content: decompressing every asset of a set
// against copying the same full bytes in memory (the speed of a page-cache read, which no
// decompression can beat).
//
// Sets: "Scripts" (the sample game's Lua sources), "Templates" (its object templates, atlas and
// data files, the protocol schema), "Font" (the Chinese font the pipeline packs), "Text" (one
// 256 KiB text asset as bundle_read_bench makes them). Codecs: LZ4 at its default speed, LZ4's
// high-compression search at levels 9, 10 and 12, zstd at levels 1, 3, 9 and 19. "ours" decompresses
// each asset into a buffer of its full size; "baseline" copies the full bytes into the same
// buffers. Counters: `stored_pct`, the compressed size in percent of the full size;
// `compress_MBps`, the compression speed (measured once, when the set is made).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"

#ifndef KINGDOMS_CONTENT_DIR
#error "KINGDOMS_CONTENT_DIR names the sample content folder"
#endif

namespace kingdoms {
namespace {

using Bytes = std::vector<char>;

enum class Codec { Lz4, Lz4Hc9, Lz4Hc10, Lz4Hc12, Zstd1, Zstd3, Zstd9, Zstd19 };

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Bytes> ContentFiles(const std::vector<std::string>& extensions) {
  std::vector<Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KINGDOMS_CONTENT_DIR)) {
    if (!entry.is_regular_file()) continue;
    for (const std::string& extension : extensions) {
      if (entry.path().extension() == extension) files.push_back(ReadFile(entry.path()));
    }
  }
  return files;
}

std::vector<Bytes> Assets(const std::string& set) {
  if (set == "Scripts") return ContentFiles({".lua"});
  if (set == "Templates") return ContentFiles({".prefab", ".json", ".spriteatlas", ".txt"});
  if (set == "Font") return {ReadFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")};
  // The text assets of bundle_read_bench.
  std::mt19937_64 random(42);
  const std::vector<std::string> words = {"army ", "castle ", "general ", "supply ", "march ", "harvest ", "banner "};
  std::string text;
  while (text.size() < 256 * 1024) text += words[random() % words.size()] + std::to_string(random() % 1000) + "\n";
  text.resize(256 * 1024);
  return {Bytes(text.begin(), text.end())};
}

Bytes Compress(Codec codec, const Bytes& full) {
  Bytes out;
  const int size = static_cast<int>(full.size());
  switch (codec) {
    case Codec::Lz4:
    case Codec::Lz4Hc9:
    case Codec::Lz4Hc10:
    case Codec::Lz4Hc12: {
      out.resize(static_cast<std::size_t>(LZ4_compressBound(size)));
      const int made =
          codec == Codec::Lz4
              ? LZ4_compress_default(full.data(), out.data(), size, static_cast<int>(out.size()))
              : LZ4_compress_HC(full.data(), out.data(), size, static_cast<int>(out.size()),
                                codec == Codec::Lz4Hc9 ? 9 : codec == Codec::Lz4Hc10 ? 10 : 12);
      out.resize(static_cast<std::size_t>(made));
      break;
    }
    default: {
      const int level = codec == Codec::Zstd1 ? 1 : codec == Codec::Zstd3 ? 3 : codec == Codec::Zstd9 ? 9 : 19;
      out.resize(ZSTD_compressBound(full.size()));
      out.resize(ZSTD_compress(out.data(), out.size(), full.data(), full.size(), level));
    }
  }
  return out;
}

bool Decompress(Codec codec, const Bytes& stored, Bytes& full) {
  if (codec == Codec::Lz4 || codec == Codec::Lz4Hc9 || codec == Codec::Lz4Hc10 || codec == Codec::Lz4Hc12) {
    return LZ4_decompress_safe(stored.data(), full.data(), static_cast<int>(stored.size()),
                               static_cast<int>(full.size())) == static_cast<int>(full.size());
  }
  return ZSTD_decompress(full.data(), full.size(), stored.data(), stored.size()) == full.size();
}

struct CodedSet {
  std::vector<Bytes> full;
  std::vector<Bytes> stored;
  std::vector<Bytes> out;  // decompression and copy targets, one per asset
  std::size_t fullBytes = 0;
  std::size_t storedBytes = 0;
  double compressSeconds = 0;
};

CodedSet& Coded(const std::string& set, Codec codec) {
  static std::map<std::pair<std::string, Codec>, CodedSet> cache;
  auto [it, made] = cache.try_emplace({set, codec});
  if (!made) return it->second;
  CodedSet& coded = it->second;
  coded.full = Assets(set);
  if (coded.full.empty()) {
    std::fprintf(stderr, "no assets for %s\n", set.c_str());
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  for (const Bytes& full : coded.full) coded.stored.push_back(Compress(codec, full));
  coded.compressSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (std::size_t i = 0; i < coded.full.size(); ++i) {
    coded.out.emplace_back(coded.full[i].size());
    coded.fullBytes += coded.full[i].size();
    coded.storedBytes += coded.stored[i].size();
    if (!Decompress(codec, coded.stored[i], coded.out[i]) || coded.out[i] != coded.full[i]) {
      std::fprintf(stderr, "%s does not round-trip\n", set.c_str());
      std::exit(1);
    }
  }
  return coded;
}

void Codec_ours(benchmark::State& state, const std::string& set, Codec codec) {
  CodedSet& coded = Coded(set, codec);
  std::vector<Bytes>& out = coded.out;
  for (auto _ : state) {
    for (std::size_t i = 0; i < coded.stored.size(); ++i) {
      if (!Decompress(codec, coded.stored[i], out[i])) state.SkipWithError("decompression failed");
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coded.fullBytes));
  state.counters["stored_pct"] = 100.0 * static_cast<double>(coded.storedBytes) / static_cast<double>(coded.fullBytes);
  state.counters["compress_MBps"] = static_cast<double>(coded.fullBytes) / 1e6 / coded.compressSeconds;
}

void Codec_baseline(benchmark::State& state, const std::string& set, Codec codec) {
  CodedSet& coded = Coded(set, codec);
  std::vector<Bytes>& out = coded.out;
  for (auto _ : state) {
    for (std::size_t i = 0; i < coded.full.size(); ++i) std::memcpy(out[i].data(), coded.full[i].data(), out[i].size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coded.fullBytes));
}

int RegisterAll() {
  const std::pair<Codec, const char*> codecs[] = {
      {Codec::Lz4, "lz4"},     {Codec::Lz4Hc9, "lz4hc9"}, {Codec::Lz4Hc10, "lz4hc10"}, {Codec::Lz4Hc12, "lz4hc12"},
      {Codec::Zstd1, "zstd1"}, {Codec::Zstd3, "zstd3"},   {Codec::Zstd9, "zstd9"},     {Codec::Zstd19, "zstd19"}};
  for (const std::string set : {"Scripts", "Templates", "Font", "Text"}) {
    for (const auto& [codec, name] : codecs) {
      const std::string base = set + "/" + name;
      benchmark::RegisterBenchmark((base + "/ours").c_str(), Codec_ours, set, codec)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((base + "/baseline").c_str(), Codec_baseline, set, codec)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::RegisterAll();
  return kingdoms::bench::RunWithRatios(argc, argv);
}
