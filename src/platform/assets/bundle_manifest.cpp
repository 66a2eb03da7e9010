/*
 * Decodes the JSON manifest and answers hash and dependency lookups from the result. Decode checks
 * the entries one by one, keeping their order in names_ and their content in records_. Only then
 * does it run ComputeAllDependencies, because a bundle may depend on one listed after it. The
 * first invalid entry fails the whole decode, so a partly filled manifest is never returned.
 */
#include "platform/assets/bundle_manifest.h"

#include <deque>
#include <unordered_set>

#include "platform/assets/data_asset.h"

namespace kingdoms {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the dependency getters return for an unlisted bundle. They return references, so it has to
// outlive the call.
const std::vector<std::string> kNone;

}  // namespace

std::optional<Hash128> Hash128::FromHex(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  Hash128 hash;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "a3" gives 10 * 16 + 3 = 163.
    hash.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return hash;
}

std::string Hash128::ToHex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool Hash128::IsZero() const { return *this == Hash128{}; }

std::unique_ptr<BundleManifest> BundleManifest::Decode(std::string name, const SharedBytes& bytes, std::string& error) {
  const nlohmann::ordered_json json = ParseAssetJson(bytes, error);
  if (json.is_discarded()) return nullptr;
  if (!json.is_object() || !json.contains("bundles") || !json["bundles"].is_array()) {
    error = "manifest needs a \"bundles\" list";
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  auto manifest = std::unique_ptr<BundleManifest>(new BundleManifest(std::move(name)));
  if (json.contains("contentVersion")) {
    if (!json["contentVersion"].is_string()) {
      error = "manifest has a \"contentVersion\" that is not a text";
      return nullptr;
    }
    manifest->contentVersion_ = json["contentVersion"].get<std::string>();
  }
  for (const auto& entry : json["bundles"]) {
    // Each accepted entry adds one name, so the size is the zero-based position of the current
    // entry.
    const std::string where = "manifest entry #" + std::to_string(manifest->names_.size());
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() || !entry.contains("hash") ||
        !entry["hash"].is_string()) {
      error = where + " needs a name and a hash";
      return nullptr;
    }
    std::string bundle = entry["name"].get<std::string>();
    std::optional<Hash128> hash = Hash128::FromHex(entry["hash"].get<std::string>());
    if (!hash) {
      error = where + " has a hash that is not 32 hex digits";
      return nullptr;
    }
    Record record{*hash, {}, {}};
    if (entry.contains("dependencies")) {
      const auto& dependencies = entry["dependencies"];
      if (!dependencies.is_array()) {
        error = where + " has dependencies that are not a list";
        return nullptr;
      }
      for (const auto& d : dependencies) {
        if (!d.is_string()) {
          error = where + " has a dependency that is not a name";
          return nullptr;
        }
        record.direct.push_back(d.get<std::string>());
      }
    }
    // The key is a copy of `bundle`, because the name is still needed for the error text and for
    // names_.
    if (!manifest->records_.emplace(bundle, std::move(record)).second) {
      error = "manifest lists '" + bundle + "' twice";
      return nullptr;
    }
    manifest->names_.push_back(std::move(bundle));
  }
  manifest->ComputeAllDependencies();
  return manifest;
}

// Walks breadth first from each bundle's direct list. If A lists B and C, and B lists D and A,
// then A gets B, C, D. The queue's pointers and the views in `seen` refer to strings inside
// records_, so no record or direct list may change during the walk; only `all` grows.
void BundleManifest::ComputeAllDependencies() {
  for (auto& [bundle, record] : records_) {
    // Starting with the bundle itself keeps it out of its own list when a cycle leads back to it.
    std::unordered_set<std::string_view> seen{bundle};
    std::deque<const std::string*> queue;
    for (const std::string& d : record.direct) queue.push_back(&d);
    while (!queue.empty()) {
      const std::string& next = *queue.front();
      queue.pop_front();
      if (!seen.insert(next).second) continue;
      record.all.push_back(next);
      // A dependency that the manifest does not list stays in the result but leads no further.
      if (const Record* further = Find(next)) {
        for (const std::string& d : further->direct) queue.push_back(&d);
      }
    }
  }
}

const BundleManifest::Record* BundleManifest::Find(std::string_view bundle) const {
  auto it = records_.find(std::string(bundle));
  return it == records_.end() ? nullptr : &it->second;
}

// A bundle listed with an all-zero hash gets the same answer as one that is not listed.
Hash128 BundleManifest::GetAssetBundleHash(std::string_view bundle) const {
  const Record* record = Find(bundle);
  return record ? record->hash : Hash128{};
}

// The reference points into the manifest's record, or to kNone, and must not be used after the
// manifest is destroyed.
const std::vector<std::string>& BundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const Record* record = Find(bundle);
  return record ? record->direct : kNone;
}

const std::vector<std::string>& BundleManifest::GetAllDependencies(std::string_view bundle) const {
  const Record* record = Find(bundle);
  return record ? record->all : kNone;
}

}  // namespace kingdoms
