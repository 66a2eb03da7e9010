/*
 * Lists the files in a zip once, then inflates single entries by name, with libarchive doing both.
 * Open walks the whole directory and keeps just the names; Read checks those names, opens the file
 * again and walks to the entry, so concurrent reads share no archive handle. ReadJarAddress joins
 * the pieces for web requests: it parses the address, finds or opens the package in a process-wide
 * map behind a mutex, and calls Read.
 */
#include "platform/package/app_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/device/platform_log.h"
#include "platform/web/file_scheme.h"
#include "platform/web/web_scheme_handlers.h"

namespace kingdoms {
namespace {

constexpr std::string_view kJarPrefix = "jar:file://";

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

// A reader over the zip's central directory; absent when the file cannot be opened as a zip.
Archive OpenZip(const std::string& path, std::string* error) {
  Archive a(archive_read_new());
  if (!a) return nullptr;
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    // The message belongs to the archive, which is freed on return, so it is copied out first.
    if (error != nullptr) *error = archive_error_string(a.get()) ? archive_error_string(a.get()) : "cannot open";
    return nullptr;
  }
  return a;
}

bool IsFile(archive_entry* entry) { return archive_entry_filetype(entry) == AE_IFREG; }

std::mutex g_openMutex;
// Keyed by the decoded package path and guarded by g_openMutex. Nothing is removed, so a package
// once opened stays here until the process ends.
std::map<std::string, std::shared_ptr<const AppPackage>, std::less<>> g_open;

}  // namespace

std::shared_ptr<const AppPackage> AppPackage::Open(const std::string& path) {
  std::string error;
  Archive a = OpenZip(path, &error);
  if (!a) {
    PlatformLog::Write(LogType::Error, "The application package cannot be opened: " + path + " (" + error + ")");
    return nullptr;
  }
  auto package = std::shared_ptr<AppPackage>(new AppPackage(path));
  archive_entry* entry = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    if (IsFile(entry) && archive_entry_pathname(entry) != nullptr) package->names_.emplace_back(archive_entry_pathname(entry));
    archive_read_data_skip(a.get());
  }
  // Only ARCHIVE_EOF means the directory was read to its end. Any other status, a warning
  // included, rejects the package rather than keep a partial list.
  if (status != ARCHIVE_EOF) {
    const char* text = archive_error_string(a.get());
    PlatformLog::Write(LogType::Error, "The application package is damaged: " + path + " (" +
                                           (text ? text : "bad directory") + ")");
    return nullptr;
  }
  return package;
}

bool AppPackage::Contains(std::string_view entry) const {
  return std::find(names_.begin(), names_.end(), entry) != names_.end();
}

Result<std::vector<std::uint8_t>> AppPackage::Read(std::string_view wanted) const {
  if (!Contains(wanted)) return Status::Error("No entry " + std::string(wanted) + " in " + path_);
  std::string openError;
  Archive a = OpenZip(path_, &openError);
  if (!a) return Status::Error("Cannot open " + path_ + ": " + openError);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    // With duplicate names, the first match in archive order is read.
    if (name == nullptr || wanted != name) {
      archive_read_data_skip(a.get());
      continue;
    }
    auto damaged = [&](const std::string& reason) {
      return Status::Error("Cannot read " + std::string(wanted) + " in " + path_ + ": " + reason);
    };
    // The claimed size only bounds the data; the buffer grows with what is really inflated.
    const std::uint64_t claimed = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0
                                      ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                      : kMaxEntrySize;
    // A claim can lower the limit but not raise it past kMaxEntrySize: a claim of 16 TiB gives 1
    // GiB, a claim of 2 gives 2.
    const std::uint64_t limit = std::min(claimed, kMaxEntrySize);
    std::vector<std::uint8_t> bytes;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      // bytes never grows past limit, so the subtraction cannot wrap. With a limit of 2 and a
      // first block of 5, 5 > 2 - 0 refuses the entry before anything is copied.
      if (size > limit - bytes.size()) {
        return damaged(limit == kMaxEntrySize ? "larger than an entry may be" : "more data than the entry claims");
      }
      const auto* begin = static_cast<const std::uint8_t*>(block);
      bytes.insert(bytes.end(), begin, begin + size);
    }
    if (status != ARCHIVE_EOF) {
      const char* text = archive_error_string(a.get());
      return damaged(text ? text : "damaged entry");
    }
    return bytes;
  }
  // Reached when the file on disk no longer matches the names Open collected, or when the walk
  // stops on an error.
  return Status::Error("No entry " + std::string(wanted) + " in " + path_);
}

std::optional<AppPackage::JarAddress> AppPackage::ParseJarAddress(std::string_view address) {
  if (address.size() < kJarPrefix.size() || !std::equal(kJarPrefix.begin(), kJarPrefix.end(), address.begin())) {
    return std::nullopt;
  }
  address.remove_prefix(kJarPrefix.size());
  // The split comes before decoding, so an escaped "%21/" may stand inside the package path. For
  // "/data/app/game.apk!/assets/x" bang is 18, and the entry starts at 20.
  const size_t bang = address.find("!/");
  if (bang == std::string_view::npos || bang == 0) return std::nullopt;
  JarAddress parsed{PercentDecode(address.substr(0, bang)), PercentDecode(address.substr(bang + 2))};
  // "%00" decodes to a NUL, which would cut the path short where OpenZip passes it as a C string.
  if (parsed.entry.empty() || parsed.packagePath.find('\0') != std::string::npos) return std::nullopt;
  return parsed;
}

std::string AppPackage::JarUrl(std::string_view entry) const {
  return std::string(kJarPrefix) + path_ + "!/" + std::string(entry);
}

Result<std::vector<std::uint8_t>> AppPackage::ReadJarAddress(std::string_view address) {
  const auto parsed = ParseJarAddress(address);
  if (!parsed) return Status::Error("Not a package address");
  std::shared_ptr<const AppPackage> package;
  {
    // The lock is not held while a package opens, so other addresses need not wait. Two threads
    // may then open the same path; emplace keeps the first, and the other thread reads through its
    // own copy.
    std::lock_guard lock(g_openMutex);
    if (auto it = g_open.find(parsed->packagePath); it != g_open.end()) package = it->second;
  }
  if (!package) {
    package = Open(parsed->packagePath);
    // A failed open is not remembered, so a later call tries again.
    if (!package) return Status::Error("Cannot open package " + parsed->packagePath);
    std::lock_guard lock(g_openMutex);
    g_open.emplace(parsed->packagePath, package);
  }
  return package->Read(parsed->entry);
}

void AppPackage::RegisterJarScheme() {
  WebSchemeHandlers::Register(std::string(kJarPrefix), [](const std::string& url) { return ReadJarAddress(url); });
}

}  // namespace kingdoms
