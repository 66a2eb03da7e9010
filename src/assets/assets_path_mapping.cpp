/*
 * Turns the asset map text into lookups that run both ways between assets and bundles. Initialize
 * makes one pass over the lines and fills three tables together: asset to its record, bundle to
 * its ordered asset list, and asset to bundle name. The query methods only read these tables, so
 * before Initialize they find nothing. Initialize clears none of them, so a second call merges its
 * lines into the first.
 */
#include "assets/assets_path_mapping.h"

#include <algorithm>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_utility.h"
#include "diagnostics/logger.h"

namespace kingdoms {
namespace {

// The text with every "\r\n" turned into "\n", split at "\n" (empty pieces kept).
std::vector<std::string_view> SplitLines(std::string_view text, std::string& normalized) {
  // The returned views point into normalized, so the caller must keep that string alive and
  // unchanged while it uses the lines.
  normalized.clear();
  normalized.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped: "a\r\nb\rc" gives "a" and "b\rc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized += text[i];
  }
  std::vector<std::string_view> lines;
  std::string_view rest(normalized);
  while (true) {
    const size_t end = rest.find('\n');
    // Without a further '\n', end is npos and substr takes the remainder. So "a\n" gives "a" and
    // "", and an empty text gives one empty piece.
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

}  // namespace

void AssetsPathMapping::Initialize(std::string_view content) {
  if (content.empty()) {
    Logger::LogError("ResourceNameMap empty!!");
    return;
  }
  std::string normalized;
  for (std::string_view line : SplitLines(content, normalized)) {
    if (line.empty()) continue;
    const auto fields = SplitFields(line);
    if (fields.size() < 2) {
      Logger::LogError("splitArr length < 2 : {0}", line);
      continue;
    }
    const std::string bundle(fields[0]);
    const std::string asset(fields[1]);
    // A repeated asset takes its last line here and in assetbundleLookup, while assetsLookup keeps
    // it under each bundle named. After "a,x" and "b,x", x resolves to b but is listed under both.
    pathLookup[asset] = ResourcesMapItem{bundle, asset};
    auto& list = assetsLookup[bundle];
    if (std::find(list.begin(), list.end(), asset) == list.end()) list.push_back(asset);
    assetbundleLookup[asset] = bundle;
  }
}

bool AssetsPathMapping::MapAssetPath(std::string_view assetPath, std::optional<std::string>& assetbundleName,
                                     std::optional<std::string>& assetName) const {
  assetbundleName.reset();
  assetName.reset();
  const auto it = pathLookup.find(assetPath);
  if (it == pathLookup.end()) return false;
  assetbundleName = it->second.assetbundleName;
  assetName = it->second.assetName;
  return true;
}

const std::vector<std::string>& AssetsPathMapping::GetAllAssetNames(std::string_view assetbundleName) const {
  const auto it = assetsLookup.find(assetbundleName);
  // Both arms are const lvalues of the same type, so the reference is to a member and not to a
  // temporary.
  return it == assetsLookup.end() ? emptyList : it->second;
}

std::optional<std::string> AssetsPathMapping::GetAssetBundleName(std::string_view assetName) const {
  const auto it = assetbundleLookup.find(assetName);
  if (it == assetbundleLookup.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AssetsPathMapping::GetAssetBundlePath(std::string_view assetbundleName) const {
  const auto& names = GetAllAssetNames(assetbundleName);
  if (names.empty()) return std::nullopt;
  return names.front();
}

std::string AssetsPathMapping::AssetbundleName() {
  return *AssetBundleUtility::AssetBundlePathToAssetBundleName(AssetName());
}

std::string AssetsPathMapping::AssetName() {
  return std::string(AssetBundleConfig::AssetsRoot) + AssetBundleConfig::AssetsPathMapFileName;
}

std::vector<std::string> ParseResidentList(std::string_view content) {
  std::string normalized;
  std::vector<std::string> names;
  // Each view is copied into a string because normalized dies on return.
  for (std::string_view line : SplitLines(content, normalized)) names.emplace_back(line);
  return names;
}

}  // namespace kingdoms
