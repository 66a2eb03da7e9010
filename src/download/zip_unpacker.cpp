/*
 * Reads a zip archive through libarchive and writes its entries to disk, giving control back to
 * the caller between entries. Open turns the destination into a path ending in "/", which later
 * code simply puts in front of entry names, and leaves the reader open in archive_. Step takes the
 * next header from that reader, checks the name and kind, and hands a regular file to UnpackFile,
 * which must read the data before the next header is asked for. A null archive_ means there is
 * nothing left to read.
 */
#include "download/zip_unpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <optional>

#include "diagnostics/utility_game.h"
#include "download/zip_helper.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The text belongs to the archive object, so callers copy it into a Status before they call Close.
std::string ArchiveText(archive* a) {
  const char* text = a != nullptr ? archive_error_string(a) : nullptr;
  return text != nullptr ? text : "unknown archive error";
}

// Empty text counts as blank, because all_of holds for an empty range. The unsigned char parameter
// keeps the bytes of non-ASCII names in the range that isspace accepts.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The entry's name with "/" between folders, or nothing when it would leave the destination:
// an absolute name, a drive name ("C:") or a ".." step.
std::optional<std::string> RelativeEntryName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/')) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  // Compares whole steps only: "a/../b" is refused at its second step, while "a..b" passes. When
  // no "/" is left, min turns npos into the end of the name; the loop ends once start has moved
  // beyond it.
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  return name;
}

// A temporary name beside `target`, unique within the process and across processes.
std::string TemporaryNameFor(const std::string& target) {
  // The name stays in the target's folder, so the later rename does not cross file systems. For
  // "a.txt" in process 812 the first name is "a.txt.unzip-812-0".
  static std::atomic<unsigned> counter{0};
  return target + ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

ZipUnpacker::ZipUnpacker(std::string sourceFile, std::string destinationDirectory, Options options)
    : sourceFile_(std::move(sourceFile)), destination_(std::move(destinationDirectory)), options_(std::move(options)) {}

ZipUnpacker::~ZipUnpacker() { Close(); }

// Can be called repeatedly: clearing the pointer keeps the destructor from freeing an archive that
// Step has already closed.
void ZipUnpacker::Close() {
  if (archive_ != nullptr) archive_read_free(archive_);
  archive_ = nullptr;
}

Status ZipUnpacker::Open() {
  std::error_code ec;
  if (!fs::is_regular_file(sourceFile_, ec)) {
    return Status::Error(ZipHelper::kMissingArchiveError, "could not find file '" + sourceFile_ + "'");
  }
  // A blank destination means the archive's own folder: "data/pack.zip" gives "data/". A bare
  // "pack.zip" has no parent path, so it falls through to "." and ends as "./".
  if (IsBlank(destination_)) destination_ = fs::path(sourceFile_).parent_path().string();
  if (destination_.empty()) destination_ = ".";
  if (!destination_.ends_with('/')) destination_ += '/';
  fs::create_directories(destination_, ec);
  if (ec || !fs::is_directory(destination_)) {
    return Status::Error(ZipHelper::kUnpackError, "cannot create " + destination_ + ": " + ec.message());
  }

  archive_ = archive_read_new();
  if (archive_ == nullptr) return Status::Error(ZipHelper::kUnpackError, "out of memory");
  // The format and the passphrase have to be registered before the archive is opened, since
  // libarchive picks its reader from the formats enabled by then.
  archive_read_support_format_zip(archive_);
  if (!options_.password.empty()) archive_read_add_passphrase(archive_, options_.password.c_str());
  if (archive_read_open_filename(archive_, sourceFile_.c_str(), ZipHelper::BufferSize) != ARCHIVE_OK) {
    Status error = Status::Error(ZipHelper::kUnpackError, ArchiveText(archive_));
    Close();
    return error;
  }
  buffer_.resize(ZipHelper::BufferSize);
  return Status::Ok();
}

Result<bool> ZipUnpacker::Step() {
  // Goes round again only for an existing file that is left alone. Once archive_ is null the
  // answer is true, also after a header error has closed it, so the caller has to stop at the
  // first error.
  while (archive_ != nullptr) {
    archive_entry* entry = nullptr;
    const int header = archive_read_next_header(archive_, &entry);
    if (header == ARCHIVE_EOF) {
      Close();
      // One flush of the file system at the end instead of one per file: every file is already
      // whole under its name (written aside, then renamed), so only a power loss could undo them.
      const int folder = ::open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
      }
      return true;
    }
    // A warning still delivers a usable entry, so it is unpacked like a normal one.
    if (header != ARCHIVE_OK && header != ARCHIVE_WARN) {
      Status error = Status::Error(ZipHelper::kUnpackError, ArchiveText(archive_));
      Close();
      return error;
    }
    const char* rawName = archive_entry_pathname(entry);
    std::optional<std::string> name = RelativeEntryName(rawName != nullptr ? rawName : "");
    // rawName is not null here: a null name was checked as "", which RelativeEntryName accepts.
    if (!name) return Status::Error(ZipHelper::kUnpackError, std::string("entry outside the destination: ") + rawName);
    const mode_t type = archive_entry_filetype(entry);
    // Links are refused because a later entry named below one would be written wherever the link
    // points, although its own name passed the check.
    if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) {
      return Status::Error(ZipHelper::kUnpackError, "link entry refused: " + *name);
    }

    // The trailing "/" also marks folders whose type is not set as such; "maps\" counts too, as
    // its backslash has been replaced by now.
    if (type == AE_IFDIR || name->ends_with('/')) {
      std::error_code ec;
      fs::create_directories(destination_ + *name, ec);
      if (ec) return Status::Error(ZipHelper::kUnpackError, "cannot create " + destination_ + *name + ": " + ec.message());
      return false;
    }
    const std::size_t slash = name->rfind('/');
    if (IsBlank(slash == std::string::npos ? *name : name->substr(slash + 1))) return false;

    const std::string target = destination_ + *name;
    std::error_code ec;
    // Looks at the link itself rather than what it points to, so a dangling link at the target
    // also counts as existing. On continue, the next header call skips the unread data of this
    // entry.
    if (fs::exists(fs::symlink_status(target, ec))) {
      if (!options_.coverFile) continue;  // left alone, within this step
      if (!UtilityGame::SafeDeleteFile(target)) {
        return Status::Error(ZipHelper::kUnpackError, "cannot replace " + target);
      }
    }
    Status written = UnpackFile(*name, archive_entry_mtime(entry));
    if (!written.ok()) return written;
    return false;
  }
  return true;
}

// Expects the reader to stand at the entry's data. The parent folder is not created here, so it
// must exist already or come from an earlier folder entry.
Status ZipUnpacker::UnpackFile(const std::string& relativeName, long long mtime) {
  const std::string target = destination_ + relativeName;
  const fs::path folder = fs::path(target).parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return Status::Error(ZipHelper::kUnpackError, "could not find a part of the path '" + target + "'");
  }
  const std::string temporary = TemporaryNameFor(target);
  // O_EXCL makes the open fail if the temporary name is taken, rather than writing into another
  // file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error(ZipHelper::kUnpackError, "cannot create " + temporary);
  auto fail = [&](std::string cause) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return Status::Error(ZipHelper::kUnpackError, std::move(cause));
  };
  for (;;) {
    const la_ssize_t n = archive_read_data(archive_, buffer_.data(), buffer_.size());
    if (n == 0) break;
    if (n < 0) return fail(relativeName + ": " + ArchiveText(archive_));
    // write may accept fewer bytes than asked, so the rest is offered again: with n = 100 and 60
    // taken, the next call starts at offset 60 with 40 bytes.
    for (la_ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer_.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) return fail("cannot write " + target);
      done += w;
    }
  }
  // Set after the last write, because writing would move the date again. A failure here does not
  // fail the entry.
  if (options_.keepEntryDates) {
    const timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    ::futimens(fd, times);
  }
  // close can report a delayed write error, so it is checked before the rename. The fail helper is
  // not used from here on, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return Status::Error(ZipHelper::kUnpackError, "cannot write " + target);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return Status::Error(ZipHelper::kUnpackError, "cannot move " + temporary + " to " + target);
  }
  return Status::Ok();
}

}  // namespace kingdoms
