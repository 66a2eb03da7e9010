/*
 * Packs files or bytes into zip archives and unpacks them through libarchive. Both packing paths
 * take a configured writer from one builder, open it on a file or a vector, send a header and then
 * data for each entry, and close it; an archive comment is patched into the file only after that.
 * Unpacking from memory reads the first entry here, while unpacking to disk drives a ZipUnpacker,
 * Open first and then Step until it reports done, either in one loop or with a yield between
 * steps. Failures travel as Status or Result values, and only the coroutine turns them into
 * exceptions.
 */
#include "download/zip_helper.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <utility>

#include "download/zip_unpacker.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// Freeing a writer that is still open also closes it, but the result is dropped here. The packing
// functions therefore close explicitly before they report success.
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Writer = std::unique_ptr<archive, WriterFree>;
using Entry = std::unique_ptr<archive_entry, EntryFree>;

// libarchive returns null when it has recorded no error, and a std::string must not be built from
// null.
std::string ArchiveText(archive* a) {
  const char* text = a != nullptr ? archive_error_string(a) : nullptr;
  return text != nullptr ? text : "unknown archive error";
}

// A zip writer with the level and, when given, the password set; absent with the reason.
Result<Writer> NewZipWriter(std::string_view password, int compressionLevel) {
  Writer zip(archive_write_new());
  if (!zip) return Status::Error("out of memory");
  const int level = ZipHelper::CheckCompressionLevel(compressionLevel);
  const std::string levelOption = "zip:compression-level=" + std::to_string(level);
  // The format comes first because the "zip:" options are addressed to it. Block size 0 turns off
  // padding to full blocks, so nothing follows the archive's end record. Level 0 selects store and
  // skips the level option; 1 to 9 select deflate and then set the level. The chain stops at the
  // first failure, so the error text belongs to that call.
  if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(zip.get(), 0) != ARCHIVE_OK ||
      archive_write_set_options(zip.get(), level == 0 ? "zip:compression=store" : "zip:compression=deflate") !=
          ARCHIVE_OK ||
      (level > 0 && archive_write_set_options(zip.get(), levelOption.c_str()) != ARCHIVE_OK)) {
    return Status::Error(ArchiveText(zip.get()));
  }
  if (!password.empty()) {
    // The C call needs a terminated string, which a string_view does not promise.
    const std::string text(password);
    if (archive_write_set_options(zip.get(), "zip:encryption=traditional") != ARCHIVE_OK ||
        archive_write_set_passphrase(zip.get(), text.c_str()) != ARCHIVE_OK) {
      return Status::Error(ArchiveText(zip.get()));
    }
  }
  return zip;
}

// Starts an entry; its data, if it has any, must follow before the next header. Permissions are
// fixed by type, 0755 for folders and 0644 for the rest, so those of the source file are not
// carried over. A warning from libarchive counts as a failure too.
Status WriteEntry(archive* zip, const std::string& name, mode_t type, std::int64_t size, time_t mtime) {
  Entry entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_filetype(entry.get(), type);
  archive_entry_set_perm(entry.get(), type == AE_IFDIR ? 0755 : 0644);
  archive_entry_set_size(entry.get(), size);
  archive_entry_set_mtime(entry.get(), mtime, 0);
  if (archive_write_header(zip, entry.get()) != ARCHIVE_OK) return Status::Error(name + ": " + ArchiveText(zip));
  return Status::Ok();
}

// Sends the data in steps of at most BufferSize: 10000 bytes go out as 4096, 4096 and 1808. A step
// that is only partly accepted is an error, and size 0 writes nothing.
Status WriteData(archive* zip, const std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t step = std::min<std::size_t>(ZipHelper::BufferSize, size - done);
    if (archive_write_data(zip, data + done, step) != static_cast<la_ssize_t>(step)) {
      return Status::Error(ArchiveText(zip));
    }
    done += step;
  }
  return Status::Ok();
}

// Sets the comment of a finished archive file: its end record comes last with an empty comment.
Status SetArchiveComment(const std::string& zipFilePath, std::string_view comment) {
  // The size of an end record without a comment. Its last two bytes hold the comment length, which
  // is why a comment is limited to 65535 bytes.
  constexpr std::size_t kEndRecordSize = 22;
  if (comment.size() > 0xFFFF) return Status::Error("comment longer than 65535 bytes");
  std::fstream file(zipFilePath, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (!file || size < static_cast<std::streamoff>(kEndRecordSize)) return Status::Error("no end record");
  unsigned char record[kEndRecordSize];
  file.seekg(size - static_cast<std::streamoff>(kEndRecordSize));
  file.read(reinterpret_cast<char*>(record), kEndRecordSize);
  // The record is looked for only at size - 22, so the signature and a zero comment length must
  // both match before anything is overwritten.
  if (!file || record[0] != 0x50 || record[1] != 0x4b || record[2] != 0x05 || record[3] != 0x06 ||
      record[20] != 0 || record[21] != 0) {
    return Status::Error("no end record");
  }
  // The length is stored low byte first: 300 is 0x012C and becomes 0x2C, 0x01.
  const unsigned char length[2] = {static_cast<unsigned char>(comment.size() & 0xFF),
                                   static_cast<unsigned char>(comment.size() >> 8)};
  // The two length bytes end exactly at the old end of the file, so the comment written next
  // extends it without another seek.
  file.seekp(size - 2);
  file.write(reinterpret_cast<const char*>(length), 2);
  file.write(comment.data(), static_cast<std::streamsize>(comment.size()));
  // Flushing here brings a failed write into the stream state tested below; the destructor would
  // hide it.
  file.flush();
  return file ? Status::Ok() : Status::Error("cannot write the comment");
}

std::string Normalized(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Local path -> entry name, in packing order.
using EntityMap = std::vector<std::pair<std::string, std::string>>;

// Lists what to pack as a vector, because the order matters: for each source its own path, then
// the folders below it, then the files. Unpacking relies on a folder entry coming before the files
// inside it.
EntityMap BuildEntityMap(std::span<const std::string> sourceList) {
  EntityMap map;
  std::set<std::string> seen;
  // The first name of a path wins, across sources as well. With data/pack/sub listed before
  // data/pack, its file stays "sub/file.txt" and is not added again as "pack/sub/file.txt".
  auto add = [&](const std::string& path, std::string name) {
    if (seen.insert(path).second) map.emplace_back(path, std::move(name));
  };
  for (const std::string& source : sourceList) {
    // Trailing slashes have to go: the parent of "data/pack/" would be "data/pack", leaving an
    // empty entry name. A lone "/" is kept.
    std::string path = Normalized(source);
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    const std::string parent = fs::path(path).parent_path().string();
    // The number of characters to cut from the front of each path. For "data/pack" the parent
    // "data" gives 4 + 1 = 5, leaving "pack"; for "/pack" the parent already ends in a slash, so 1
    // is enough.
    const std::size_t prefix = parent.empty() ? 0 : parent.size() + (parent.ends_with('/') ? 0 : 1);
    auto relative = [&](const std::string& p) { return p.substr(std::min(prefix, p.size())); };
    add(path, relative(path));
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      (it->is_directory(ec) ? folders : files).push_back(it->path().string());
    }
    // Directory iteration has no defined order. Sorting places a folder before its subfolders,
    // since a prefix sorts ahead of longer strings.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const std::string& f : folders) add(f, relative(f));
    for (const std::string& f : files) add(f, relative(f));
  }
  return map;
}

Status CompressFiles(std::span<const std::string> sourceList, const std::string& zipFilePath,
                     std::string_view comment, std::string_view password, int compressionLevel) {
  std::error_code ec;
  const fs::path folder = fs::path(zipFilePath).parent_path();
  // The error code is not examined here; if the folder cannot be made, opening the archive file
  // below fails and reports it.
  if (!folder.empty()) fs::create_directories(folder, ec);
  // Built before the archive file is created, so a new archive placed inside a source folder does
  // not list itself.
  const EntityMap map = BuildEntityMap(sourceList);
  Result<Writer> zip = NewZipWriter(password, compressionLevel);
  if (!zip.ok()) return zip.status();
  if (archive_write_open_filename(zip->get(), zipFilePath.c_str()) != ARCHIVE_OK) {
    return Status::Error("cannot create " + zipFilePath + ": " + ArchiveText(zip->get()));
  }
  std::vector<std::uint8_t> buffer(ZipHelper::BufferSize);
  for (const auto& [path, name] : map) {
    if (!fs::is_regular_file(path, ec)) {
      // The trailing slash is how zip marks a folder. Folder entries carry no data and are dated
      // now, not with the folder's own time.
      Status added = WriteEntry(zip->get(), name + "/", AE_IFDIR, 0, std::time(nullptr));
      if (!added.ok()) return added;
      continue;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Status::Error("cannot read " + path);
    // Size and date go into the header ahead of the content, so they come from stat and not from
    // reading the file.
    Status added = WriteEntry(zip->get(), name, AE_IFREG, info.st_size, info.st_mtime);
    if (!added.ok()) return added;
    std::ifstream in(path, std::ios::binary);
    while (in) {
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      // The last read usually comes up short and ends the loop, so the count is gcount, not the
      // buffer size. A file of exactly 4096 bytes takes a second read of 0 bytes, which writes
      // nothing.
      Status wrote = WriteData(zip->get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
      if (!wrote.ok()) return wrote;
    }
    if (in.bad()) return Status::Error("cannot read " + path);
  }
  // Closing writes the zip directory and the end record, which the comment step has to find on
  // disk.
  if (archive_write_close(zip->get()) != ARCHIVE_OK) return Status::Error(ArchiveText(zip->get()));
  if (!comment.empty()) return SetArchiveComment(zipFilePath, comment);
  return Status::Ok();
}

// Write callback for archives built in memory; `client` is the output vector. Returning the full
// size tells libarchive that everything was taken.
la_ssize_t AppendToVector(archive*, void* client, const void* data, size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(client);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

int ZipHelper::CheckCompressionLevel(int compressionLevel) {
  return std::clamp(compressionLevel, CompressionLevelMin, CompressionLevelMax);
}

Result<std::vector<std::uint8_t>> ZipHelper::CompressBytes(std::span<const std::uint8_t> sourceBytes,
                                                           std::string_view password, int compressionLevel) {
  // Empty input is not turned into an archive; DecompressBytes maps empty to empty as well, so the
  // round trip holds.
  if (sourceBytes.empty()) return std::vector<std::uint8_t>{};
  auto fail = [](const std::string& cause) { return Status::Error(kCompressBytesError, cause); };
  Result<Writer> zip = NewZipWriter(password, compressionLevel);
  if (!zip.ok()) return fail(zip.error());
  std::vector<std::uint8_t> out;
  if (archive_write_open2(zip->get(), &out, nullptr, &AppendToVector, nullptr, nullptr) != ARCHIVE_OK) {
    return fail(ArchiveText(zip->get()));
  }
  Status written = WriteEntry(zip->get(), "ZipBytes", AE_IFREG, static_cast<std::int64_t>(sourceBytes.size()),
                              std::time(nullptr));
  if (written.ok()) written = WriteData(zip->get(), sourceBytes.data(), sourceBytes.size());
  if (!written.ok()) return fail(written.message());
  // The archive is complete only after the close, which still appends the zip directory to `out`.
  if (archive_write_close(zip->get()) != ARCHIVE_OK) return fail(ArchiveText(zip->get()));
  return out;
}

Result<std::vector<std::uint8_t>> ZipHelper::DecompressBytes(std::span<const std::uint8_t> sourceBytes,
                                                             std::string_view password) {
  if (sourceBytes.empty()) return std::vector<std::uint8_t>{};
  std::unique_ptr<archive, ReaderFree> zip(archive_read_new());
  auto fail = [&] { return Status::Error(kDecompressBytesError, ArchiveText(zip.get())); };
  // Only the zip format is enabled, so data in another archive format is refused.
  archive_read_support_format_zip(zip.get());
  const std::string passwordText(password);
  if (!password.empty()) archive_read_add_passphrase(zip.get(), passwordText.c_str());
  // libarchive reads the caller's bytes in place, so they must stay valid until the reader is
  // done.
  if (archive_read_open_memory(zip.get(), sourceBytes.data(), sourceBytes.size()) != ARCHIVE_OK) return fail();
  archive_entry* entry = nullptr;
  const int header = archive_read_next_header(zip.get(), &entry);
  if (header == ARCHIVE_EOF) return std::vector<std::uint8_t>{};
  // A warning still delivers a usable entry, so only harder results fail.
  if (header != ARCHIVE_OK && header != ARCHIVE_WARN) return fail();
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(BufferSize);
  // Reads until libarchive reports the end, without relying on a size from the header. Any
  // negative result discards what was collected, so a caller never gets part of an entry.
  for (;;) {
    const la_ssize_t n = archive_read_data(zip.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return fail();
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  }
  return out;
}

Status ZipHelper::CompressFile(std::span<const std::string> sourceList, const std::string& zipFilePath,
                               std::string_view comment, std::string_view password, int compressionLevel) {
  Status packed = CompressFiles(sourceList, zipFilePath, comment, password, compressionLevel);
  if (packed.ok()) return packed;
  // The detailed text becomes the cause, so callers see one fixed message whichever step failed.
  return Status::Error(kCompressFileError, packed.Describe());
}

Status ZipHelper::CompressFile(const std::string& path, const std::string& zipFilePath, std::string_view comment,
                               std::string_view password, int compressionLevel) {
  // The one-element span points at the caller's string, which outlives this synchronous call.
  return CompressFile(std::span<const std::string>(&path, 1), zipFilePath, comment, password, compressionLevel);
}

Status ZipHelper::DecomparessFile(const std::string& sourceFile, const std::string& destinationDirectory,
                                  std::string_view password, bool coverFile) {
  // The options match those of the stepwise form except for the last flag, which is false here and
  // true there.
  ZipUnpacker unpacker(sourceFile, destinationDirectory, {std::string(password), coverFile, false});
  Status opened = unpacker.Open();
  if (!opened.ok()) return opened;
  for (;;) {
    Result<bool> done = unpacker.Step();
    if (!done.ok()) return done.status();
    if (*done) return Status::Ok();
  }
}

ValueRoutine<bool> ZipHelper::DecomparessFile2(std::string sourceFile, std::string destinationDirectory,
                                               std::string password, bool coverFile) {
  // The strings are taken by value because the coroutine lives on after the call returns;
  // references to the caller's strings could dangle at a later step.
  ZipUnpacker unpacker(std::move(sourceFile), std::move(destinationDirectory), {std::move(password), coverFile, true});
  Status opened = unpacker.Open();
  // A routine has no status to return, so failures leave it as a ZipError carrying the status.
  if (!opened.ok()) throw ZipError(std::move(opened));
  co_yield false;
  for (;;) {
    Result<bool> done = unpacker.Step();
    if (!done.ok()) throw ZipError(done.status());
    if (*done) break;
    co_yield false;
  }
  // The final true tells a finished archive from a routine that ended with an error, which never
  // reaches this line.
  co_yield true;
}

}  // namespace kingdoms
