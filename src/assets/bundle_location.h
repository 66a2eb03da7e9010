// BundleLocation: the one answer to "where is this bundle read from, and what must it match?",
// used by every path that opens a bundle (the manager's loads, scripts' requests, synchronous
// opens and the start-up reads).
//
// A bundle is read from the persistent data folder when an update put a copy there
// ("<persistent>/AssetBundles/<name>", as a "file://" address), otherwise from the installed
// package (URLSetting::OLD_ASSETBUNDLE_URL + name). A downloaded copy is trusted only when the
// 128-bit hash of its bytes equals the manifest's hash of the bundle (a bundle the manifest does
// not list, or any bundle while no manifest is loaded, has the zero hash and never matches);
// otherwise the packaged copy is read instead. Content inside the package is trusted as the
// package itself is. The manifest bundle is the one exception: it carries no hash of itself and
// is checked by its signature (ManifestLocation).
//
// Bytes that were checked whole on the way in (a downloaded copy that matched its hash, an entry
// of the package, whose reader checks every entry's CRC-32) open without the bundle's per-asset
// checksums; all others open with every check of the bundle container.
//
// Thread-safety: the locate functions read the application folders and belong to the main
// thread; Check and OpenOptions may run on any thread; OpenLocatedBundle makes a bundle object
// and so belongs to the main thread too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/asset_bundle.h"
#include "platform/base/status.h"

namespace kingdoms {

class Manifest;

struct BundleLocation {
  std::string address;          // where the bundle is read first
  std::string packagedAddress;  // a downloaded copy's trusted fallback; empty for the packaged copy
  std::string expectedHash;     // a downloaded copy's required hash; empty when none is checked

  // A plain address: nothing to check, nothing to fall back to.
  static BundleLocation At(std::string address) { return BundleLocation{std::move(address), {}, {}}; }

  bool IsDownloaded() const { return !packagedAddress.empty(); }
  // Ok when `bytes` read from `address` may be used; the error names the bundle and the address.
  Status Check(std::string_view name, std::span<const std::uint8_t> bytes) const;
  // The packaged copy alone.
  BundleLocation Packaged() const { return At(IsDownloaded() ? packagedAddress : address); }
  // How a bundle read from `address` (and passed by Check) opens.
  AssetBundle::OpenOptions OpenOptions() const;
};

BundleLocation LocateBundle(std::string_view name, const Manifest& manifest);
// The manifest bundle: a downloaded copy with no hash to match (its signature is checked instead).
BundleLocation ManifestLocation(std::string_view name);

// The bundle at `location`, read through the local-address reader: the downloaded copy when it
// passes Check, otherwise (with one error line) the packaged copy. Absent when the bytes cannot be
// read (a missing packaged copy is not logged: looking for a bundle that is not there is an
// answer) or are not a valid bundle (logged by the bundle).
std::unique_ptr<AssetBundle> OpenLocatedBundle(std::string_view name, const BundleLocation& location);

}  // namespace kingdoms
