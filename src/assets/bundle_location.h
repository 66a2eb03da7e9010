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
// Thread-safety: the locate functions read the application folders and belong to the main
// thread; Check and ReadLocatedBundle may run on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
};

BundleLocation LocateBundle(std::string_view name, const Manifest& manifest);
// The manifest bundle: a downloaded copy with no hash to match (its signature is checked instead).
BundleLocation ManifestLocation(std::string_view name);

// The bytes of the bundle at `location`, read through the local-address reader: the downloaded
// copy when it passes Check, otherwise (with one error line) the packaged copy.
Result<std::vector<std::uint8_t>> ReadLocatedBundle(std::string_view name, const BundleLocation& location);

}  // namespace kingdoms
