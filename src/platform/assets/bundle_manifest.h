// BundleManifest: the build's list of bundles, their 128-bit content hashes and dependencies.
//
// Stored as a JSON asset named "AssetBundleManifest" in the manifest bundle:
//   {"bundles": [{"name": "ui/main.assetbundle",
//                 "hash": "<32 hex digits: BundleFile::Sha256_128 of the bundle file>",
//                 "dependencies": ["atlas/common_spriteatlas.assetbundle", ...]}, ...]}
// Names are unique. All dependencies are computed once, at load: every bundle reachable through
// direct dependencies, breadth first in listed order, each once, never the bundle itself (a
// cycle does not loop). Queries for names the manifest does not list answer empty (or the zero
// hash).
//
// Thread-safety: immutable after creation; main thread only (an engine object).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

struct Hash128 {
  std::array<std::uint8_t, 16> bytes{};

  // From 32 hex digits (either case); absent for anything else.
  static std::optional<Hash128> FromHex(std::string_view hex);
  std::string ToHex() const;  // 32 lower-case hex digits
  bool IsZero() const;
  friend bool operator==(const Hash128&, const Hash128&) = default;
};

class BundleManifest : public Object {
 public:
  // Absent with `error` set when the description is invalid.
  static std::unique_ptr<BundleManifest> Decode(std::string name, const SharedBytes& bytes, std::string& error);

  // In manifest order.
  const std::vector<std::string>& GetAllAssetBundles() const { return names_; }
  // The content version the manifest was built for (its "contentVersion"), empty when it names
  // none. It is part of what the content key signs, so a replayed older release cannot claim to
  // be newer.
  const std::string& contentVersion() const { return contentVersion_; }
  Hash128 GetAssetBundleHash(std::string_view bundle) const;
  const std::vector<std::string>& GetDirectDependencies(std::string_view bundle) const;
  const std::vector<std::string>& GetAllDependencies(std::string_view bundle) const;

 private:
  struct Record {
    Hash128 hash;
    std::vector<std::string> direct;
    std::vector<std::string> all;
  };

  explicit BundleManifest(std::string name) : Object(std::move(name)) {}
  const Record* Find(std::string_view bundle) const;
  void ComputeAllDependencies();

  std::vector<std::string> names_;
  std::string contentVersion_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace kingdoms
