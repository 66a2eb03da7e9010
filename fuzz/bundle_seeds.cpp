// Writes the seed corpus of bundle_reader_fuzz: small real bundles holding every asset type.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/assets/asset_test_files.h"
#include "platform/assets/bundle_writer.h"

namespace kingdoms {
namespace {

// Builds six bundles in memory and writes each to its own file in the corpus folder. Four hold
// different kinds of assets, and the last two hold one identical text in two format versions.
// Writing stops at the first failure, and the exit status is then 1.
bool Write(const std::string& path, const BundleWriter& writer) {
  const auto bytes = writer.Finish();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // Shared by the first four bundles; with no compression, a mutated byte changes an asset
  // directly instead of breaking a compressed stream.
  BundleWriter::Options stored{.compressionLevel = 0};

  BundleWriter texts(stored);
  texts.AddAsset("Assets/AssetBundles/a.txt", AssetType::TextAsset, std::string_view("hello"));
  texts.AddAsset("Assets/AssetBundles/b.json", AssetType::DataAsset, std::string_view(R"([{"name": "smile"}])"));

  BundleWriter pictures(stored);
  pictures.AddAsset("t.png", AssetType::Texture2D, testing::MakePng(8, 8));
  pictures.AddAsset("t.jpg", AssetType::Texture2D, testing::MakeJpeg(8, 8, 10, 20, 30));
  // The atlas names its texture by the asset name used above, and its 4 by 4 sprite fits inside
  // that 8 by 8 picture.
  pictures.AddAsset("atlas", AssetType::SpriteAtlas,
                    std::string_view(R"({"texture": "t.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})"));

  BundleWriter sounds(stored);
  sounds.AddAsset("s8.wav", AssetType::AudioClip, testing::MakeWav(1, 8000, 8, 64));
  sounds.AddAsset("s16.wav", AssetType::AudioClip, testing::MakeWav(2, 8000, 16, 64));
  sounds.AddAsset("s.ogg", AssetType::AudioClip, testing::MakeOgg(1, 8000, 800));

  BundleWriter structure(stored);
  // "Probe" must match the component name that bundle_reader_fuzz registers, and "a.txt" the asset
  // added next, so that the reference can resolve within this bundle.
  structure.AddAsset("p.json", AssetType::ObjectTemplate, std::string_view(R"({"name": "P", "rect": {"pivot": [0, 1]},
    "components": [{"type": "Probe", "fields": {"value": 2, "asset": {"$asset": "a.txt"}}}],
    "children": [{"name": "C", "transform": {"position": [1, 2, 3]}}]})"));
  structure.AddAsset("a.txt", AssetType::TextAsset, std::string_view("x"));
  // The two entries depend on each other, a on b and b on a, so the manifest holds a cycle.
  structure.AddAsset("AssetBundleManifest", AssetType::BundleManifest, std::string_view(R"({"bundles": [
    {"name": "a", "hash": "00112233445566778899aabbccddeeff", "dependencies": ["b"]},
    {"name": "b", "hash": "00112233445566778899aabbccddeeff", "dependencies": ["a"]}]})"));

  BundleWriter compressed;  // an LZ4 block (format version 2)
  // 2000 equal bytes shrink well, which keeps the seed small.
  compressed.AddAsset("z.txt", AssetType::TextAsset, std::string(2000, 'z'));
  BundleWriter compressedVersion1({.formatVersion = 1});  // a zstd frame
  compressedVersion1.AddAsset("z.txt", AssetType::TextAsset, std::string(2000, 'z'));

  const bool ok = Write(folder + "/texts", texts) && Write(folder + "/pictures", pictures) &&
                  Write(folder + "/sounds", sounds) && Write(folder + "/structure", structure) &&
                  Write(folder + "/compressed", compressed) && Write(folder + "/compressed_v1", compressedVersion1);
  return ok ? 0 : 1;
}
