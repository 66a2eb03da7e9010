/*
 * Decides which copy of a bundle to read and opens it, falling back to the packaged copy when the
 * downloaded one fails. LocateBundle takes the addresses from ManifestLocation and adds the hash;
 * OpenLocatedBundle then reads, checks and opens.
 */
#include "assets/bundle_location.h"

#include "assets/asset_bundle_utility.h"
#include "assets/manifest.h"
#include "config/url_setting.h"
#include "diagnostics/logger.h"
#include "platform/assets/bundle_file.h"
#include "platform/web/file_scheme.h"
#include "platform/web/web_scheme_handlers.h"

namespace kingdoms {

Status BundleLocation::Check(std::string_view name, std::span<const std::uint8_t> bytes) const {
  // An empty expectedHash accepts any bytes.
  if (expectedHash.empty() || BundleFile::Sha256_128(bytes) == expectedHash) return Status::Ok();
  return Status::Error("Bundle " + std::string(name) + " at " + address +
                       " does not match the manifest's hash; it is not used");
}

BundleLocation ManifestLocation(std::string_view name) {
  const std::string packaged = URLSetting::OLD_ASSETBUNDLE_URL + std::string(name);
  if (!AssetBundleUtility::CheckPersistentFileExsits(name)) return BundleLocation::At(packaged);
  return BundleLocation{FileAddress(AssetBundleUtility::GetPersistentDataPath(name)), packaged, {}};
}

BundleLocation LocateBundle(std::string_view name, const Manifest& manifest) {
  BundleLocation location = ManifestLocation(name);
  if (location.IsDownloaded()) location.expectedHash = manifest.GetAssetBundleHash(std::string(name));
  return location;
}

AssetBundle::OpenOptions BundleLocation::OpenOptions() const {
  // This looks only at the location, so the bytes must have passed Check before these options are
  // used.
  const bool checkedWhole = !expectedHash.empty() || address.starts_with("jar:");
  return {checkedWhole ? AssetBundle::Checks::Structure : AssetBundle::Checks::Everything};
}

std::unique_ptr<AssetBundle> OpenLocatedBundle(std::string_view name, const BundleLocation& location) {
  Result<std::vector<std::uint8_t>> bytes = ReadLocalAddress(location.address);
  if (location.IsDownloaded()) {
    // A failed read becomes an error status, so an unreadable copy takes the same fallback as a
    // mismatched one.
    const Status trusted = bytes.ok() ? location.Check(name, *bytes) : Status::Error(bytes.error());
    if (!trusted.ok()) {
      Logger::LogError(trusted.message());
      // Recurses once at most: Packaged() has no packagedAddress, so IsDownloaded is false in the
      // inner call.
      return OpenLocatedBundle(name, location.Packaged());
    }
  }
  if (!bytes.ok()) return nullptr;
  return AssetBundle::LoadFromMemory(std::move(*bytes), std::string(name), location.OpenOptions());
}

}  // namespace kingdoms
