// Application packages from raw bytes: open the zip, read every entry, and address every entry
// by its jar:file:// address, which must name the same entry again (for names that hold no
// '%', which addresses decode). The bytes are also read as
// a jar address of their own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/device/platform_log.h"
#include "platform/package/app_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const std::string path = "/tmp/kingdoms-app-package-fuzz-" + std::to_string(::getpid()) + ".apk";
  static const bool initialised = (PlatformLog::SetEnabled(false), true);
  (void)initialised;

  (void)AppPackage::ParseJarAddress(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto package = AppPackage::Open(path);
  if (!package) return 0;
  for (const std::string& entry : package->EntryNames()) {
    (void)package->Read(entry);
    // Addresses are percent-decoded, and an empty name has no address.
    if (entry.empty() || entry.find('%') != std::string::npos) continue;
    const auto address = AppPackage::ParseJarAddress(package->JarUrl(entry));
    if (!address || address->entry != entry) std::abort();
  }
  (void)package->Read("assets/AssetBundles/AssetBundles");
  return 0;
}
