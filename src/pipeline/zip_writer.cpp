/*
 * Writes a list of in-memory entries to a zip file through libarchive. WriteZip fills a temporary
 * file beside the target and renames it once everything is written, so the target path does not
 * show a half-written archive. The descriptor belongs to WriteZip and not to the archive object,
 * so the two are released separately, the archive first.
 */
#include "pipeline/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kingdoms {
namespace {

// 2020-01-01 00:00:00 UTC: every entry gets the same time, so rebuilding gives the same bytes.
constexpr time_t kFixedTime = 1577836800;

struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The mask can only be read by setting it, so it is set to 0 and put back at once. WriteZip needs
// it because mkstemp creates files as 0600: with a mask of 022 the package gets 0666 & ~022 =
// 0644.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

Status WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  if (path.empty()) return Status::Error("the archive path is empty");
  std::string partial = path + ".partial-XXXXXX";
  // Replaces the X characters in place, so `partial` holds the real file name from here on.
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) return Status::Error("cannot create " + path + ": " + std::strerror(errno));
  ::fchmod(fd, 0666 & ~CurrentUmask());
  std::unique_ptr<archive, WriterFree> zip(archive_write_new());
  auto fail = [&](const std::string& what) {
    // The text belongs to the archive object and has to be copied into the message before reset
    // frees it.
    const char* text = zip ? archive_error_string(zip.get()) : nullptr;
    const std::string message = what + (text ? std::string(": ") + text : std::string());
    zip.reset();
    ::close(fd);
    std::remove(partial.c_str());
    return Status::Error(message);
  };
  if (!zip || archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      archive_write_zip_set_compression_deflate(zip.get()) != ARCHIVE_OK) {
    return fail("cannot set up a zip writer");
  }
  if (archive_write_open_fd(zip.get(), fd) != ARCHIVE_OK) return fail("cannot create " + path);
  for (const ZipEntry& e : entries) {
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.bytes.size()));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), kFixedTime, 0);
    if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK) return fail("cannot add " + e.name);
    // An empty entry consists of its header alone. A short write counts as a failure, just like an
    // error.
    if (!e.bytes.empty() &&
        archive_write_data(zip.get(), e.bytes.data(), e.bytes.size()) != static_cast<la_ssize_t>(e.bytes.size())) {
      return fail("cannot write " + e.name);
    }
  }
  // Closing writes the zip's central directory, so it has to succeed before the file is synced and
  // renamed.
  if (archive_write_close(zip.get()) != ARCHIVE_OK) return fail("cannot finish " + path);
  zip.reset();
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::remove(partial.c_str());
    return Status::Error("cannot finish " + path + ": " + std::strerror(errno));
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    // Saved first, because remove may change errno.
    const std::string reason = std::strerror(errno);
    std::remove(partial.c_str());
    return Status::Error("cannot create " + path + ": " + reason);
  }
  return Status::Ok();
}

}  // namespace kingdoms
