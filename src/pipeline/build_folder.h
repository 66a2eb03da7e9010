// Reads what `kingdoms-pack build` wrote: bundle files as their index, the manifest bundle
// "AssetBundles/AssetBundles" with its signature "AssetBundles/AssetBundles.sig", and the
// manifest inside it.
//
// Thread-safety: main thread only (the manifest is an engine object).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/bundle_format.h"
#include "platform/assets/bundle_manifest.h"
#include "platform/base/status.h"

namespace kingdoms {

// The index of a bundle file; an error when the bytes are not a valid bundle.
Result<bundle_format::Layout> ReadBundleIndex(std::span<const std::uint8_t> bytes);

// The full bytes of one asset of a bundle whose index is `layout`.
Result<std::vector<std::uint8_t>> ReadBundleAsset(std::span<const std::uint8_t> bundle,
                                                  const bundle_format::Layout& layout,
                                                  const bundle_format::Entry& entry);

// The manifest a manifest bundle holds; an error when it is not a manifest bundle.
Result<std::unique_ptr<BundleManifest>> ReadManifestBundle(std::span<const std::uint8_t> bytes);

struct BuildFolderContents {
  std::vector<std::uint8_t> manifestBundle;  // the bytes the signature covers
  std::vector<std::uint8_t> signature;       // 64 bytes
  std::unique_ptr<BundleManifest> manifest;
};

Result<BuildFolderContents> ReadBuildFolder(const std::string& buildFolder);

// True when `pem` is an Ed25519 public key.
bool IsEd25519PublicKey(const std::string& pem);

}  // namespace kingdoms
