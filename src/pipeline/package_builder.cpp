#include "pipeline/package_builder.h"

#include <algorithm>
#include <filesystem>

#include "pipeline/zip_writer.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

// Files under `folder` as entries under `prefix`, sorted by name (links are not followed).
bool AddFolder(const fs::path& folder, const std::string& prefix, std::vector<ZipEntry>& entries, std::string& error) {
  std::error_code code;
  std::vector<ZipEntry> found;
  for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    if (it->is_symlink(code) || !it->is_regular_file(code)) continue;
    const auto bytes = ReadWholeFile(it->path().string());
    if (!bytes) {
      error = "cannot read " + it->path().string();
      return false;
    }
    found.push_back({prefix + fs::relative(it->path(), folder, code).generic_string(), {bytes->begin(), bytes->end()}});
  }
  if (code) {
    error = "cannot list " + folder.string() + ": " + code.message();
    return false;
  }
  std::sort(found.begin(), found.end(), [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

}  // namespace

bool BuildPackage(const PackageInputs& inputs, std::string& error) {
  std::vector<ZipEntry> entries;
  const fs::path bundles = fs::path(inputs.buildFolder) / "AssetBundles";
  std::error_code code;
  if (!fs::is_directory(bundles, code)) {
    error = "no AssetBundles folder in " + inputs.buildFolder;
    return false;
  }
  if (!AddFolder(bundles, "assets/AssetBundles/", entries, error)) return false;
  if (!inputs.streamingFolder.empty() && !AddFolder(inputs.streamingFolder, "assets/", entries, error)) return false;
  if (!inputs.resourcesFolder.empty() && !AddFolder(inputs.resourcesFolder, "resources/", entries, error)) return false;
  for (const auto& [name, content] : inputs.resources) {
    entries.push_back({"resources/" + name, {content.begin(), content.end()}});
  }
  return WriteZip(inputs.outputPath, entries, error);
}

}  // namespace kingdoms
