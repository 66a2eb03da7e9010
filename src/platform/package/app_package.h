// AppPackage: the installed application package, a zip file as on the phone.
//
// It holds `assets/AssetBundles/...` (the packaged bundles), other streaming assets under
// `assets/`, and the built-in resources. Entries are read whole, by their name inside the zip
// ("assets/AssetBundles/lua.assetbundle"). Opening reads the zip's directory once; each read
// then walks the directory to its entry and inflates it (packages hold hundreds of entries, and
// bundles are read whole, so no per-entry index of data offsets is kept). The size an entry
// claims is never trusted: memory grows with the data actually inflated, and an entry that
// inflates past kMaxEntrySize, or past the size it claims, is refused as damaged.
//
// Addresses: "jar:file://<package path>!/<entry>" names an entry, as web requests and
// synchronous opens use them. RegisterJarScheme() makes web requests serve such addresses.
//
// Thread-safety: an AppPackage is immutable after Open; reads may run on any thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

class AppPackage {
 public:
  static constexpr std::uint64_t kMaxEntrySize = std::uint64_t{1} << 30;  // 1 GiB

  // Absent (with one error line) when the file is missing or is not a zip archive.
  static std::shared_ptr<const AppPackage> Open(const std::string& path);

  const std::string& path() const { return path_; }
  // Entry names in archive order (files only).
  const std::vector<std::string>& EntryNames() const { return names_; }
  bool Contains(std::string_view entry) const;
  // The entry's bytes. Errors: "No entry <entry> in <package>", "Cannot open <package>: ...",
  // "Cannot read <entry> in <package>: <reason>".
  Result<std::vector<std::uint8_t>> Read(std::string_view entry) const;

  // Splits "jar:file://<package>!/<entry>" into its package path and entry name.
  struct JarAddress {
    std::string packagePath;
    std::string entry;
  };
  static std::optional<JarAddress> ParseJarAddress(std::string_view address);
  // The address of an entry of this package.
  std::string JarUrl(std::string_view entry) const;

  // Reads an entry by its jar address, opening (and keeping) the package on first use. Errors:
  // "Not a package address", "Cannot open package <path>", and those of Read.
  static Result<std::vector<std::uint8_t>> ReadJarAddress(std::string_view address);
  // Serves "jar:file://" addresses for web requests.
  static void RegisterJarScheme();

 private:
  explicit AppPackage(std::string path) : path_(std::move(path)) {}

  std::string path_;
  std::vector<std::string> names_;
};

}  // namespace kingdoms
