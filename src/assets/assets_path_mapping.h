// AssetsPathMapping: which bundle holds each asset, read from the asset map text.
//
// The map is text: "\r\n" becomes "\n", lines are split at "\n", empty lines are skipped, and
// each line is "bundle,asset[,ignored...]" with nothing trimmed. A line with fewer than two
// fields is logged and skipped. Line order is each bundle's asset order. Keys compare exactly.
//
// Also the resident list: every line of its text (after "\r\n" -> "\n"), empty ones included, is
// a bundle name.
//
// Thread-safety: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kingdoms {

struct ResourcesMapItem {
  std::string assetbundleName;
  std::string assetName;
};

class AssetsPathMapping {
 public:
  void Initialize(std::string_view content);

  // Both outputs are cleared first; true and filled when `assetPath` is in the map.
  bool MapAssetPath(std::string_view assetPath, std::optional<std::string>& assetbundleName,
                    std::optional<std::string>& assetName) const;
  // The bundle's assets in map order (the mapping's own list), or one shared empty list.
  const std::vector<std::string>& GetAllAssetNames(std::string_view assetbundleName) const;
  std::optional<std::string> GetAssetBundleName(std::string_view assetName) const;
  // The first asset, in map order, of the bundle.
  std::optional<std::string> GetAssetBundlePath(std::string_view assetbundleName) const;

  // The bundle that holds the map, and the map's asset path inside it.
  static std::string AssetbundleName();
  static std::string AssetName();

  size_t Count() const { return pathLookup.size(); }

 private:
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using Map = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

  Map<ResourcesMapItem> pathLookup;
  Map<std::vector<std::string>> assetsLookup;
  Map<std::string> assetbundleLookup;
  std::vector<std::string> emptyList;  // stays empty
};

// The bundle names of a resident list text.
std::vector<std::string> ParseResidentList(std::string_view content);

}  // namespace kingdoms
