// For tests and benchmarks of the asset layer: writes a content set as the pipeline would (every
// bundle, the asset map, the resident list and the manifest bundle "AssetBundles", signed with a
// content key when one is given).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "assets/content_signature.h"
#include "platform/assets/bundle_file.h"
#include "platform/assets/bundle_writer.h"

namespace kingdoms::testing {

struct TestAsset {
  std::string packagePath;
  std::string text;
};

struct TestBundle {
  std::string name;
  std::vector<TestAsset> assets;
  std::vector<std::string> dependencies;
};

inline std::vector<std::uint8_t> Bundle(const std::vector<TestAsset>& assets, AssetType type = AssetType::TextAsset) {
  BundleWriter writer;
  for (const TestAsset& a : assets) writer.AddAsset("Assets/AssetBundles/" + a.packagePath, type, a.text);
  return writer.Finish();
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Every bundle of `bundles` (text assets), the asset map, the resident list `residentList` and the
// manifest into `folder`; with a private key, also the manifest's signature "AssetBundles.sig".
inline void WriteContent(const std::string& folder, const std::vector<TestBundle>& bundles,
                         const std::string& residentList, const std::string& privateKeyPem = {},
                         const std::string& contentVersion = {}) {
  std::string map;
  std::string manifest =
      contentVersion.empty() ? R"({"bundles": [)" : R"({"contentVersion": ")" + contentVersion + R"(", "bundles": [)";
  auto list = [&](const std::string& name, const std::vector<std::uint8_t>& bytes, const std::vector<std::string>& dependencies) {
    WriteBytes(folder + "/" + name, bytes);
    std::string deps;
    for (const std::string& d : dependencies) deps += (deps.empty() ? "\"" : ", \"") + d + "\"";
    manifest += (manifest.back() == '[' ? "" : ", ") + std::string(R"({"name": ")") + name + R"(", "hash": ")" +
                BundleFile::Sha256_128(bytes) + R"(", "dependencies": [)" + deps + "]}";
  };
  for (const TestBundle& b : bundles) {
    list(b.name, Bundle(b.assets), b.dependencies);
    for (const TestAsset& a : b.assets) map += b.name + "," + a.packagePath + "\n";
  }
  list("assetsmap_bytes.assetbundle", Bundle({{"AssetsMap.bytes", map}}), {});
  list("residentasset_bytes.assetbundle", Bundle({{"ResidentAsset.bytes", residentList}}), {});
  manifest += "]}";
  BundleWriter manifestWriter;
  manifestWriter.AddAsset("AssetBundleManifest", AssetType::BundleManifest, manifest);
  const auto manifestBytes = manifestWriter.Finish();
  WriteBytes(folder + "/AssetBundles", manifestBytes);
  if (!privateKeyPem.empty()) {
    const auto signature = ContentSignature::Sign(manifestBytes, privateKeyPem);
    std::ofstream(folder + "/AssetBundles.sig") << ContentSignature::ToHex(*signature);
  }
}

}  // namespace kingdoms::testing
