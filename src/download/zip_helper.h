// ZipHelper: packs and unpacks standard zip archives (deflate, optional traditional PKWARE
// password protection), over libarchive.
//
// Packing writes each folder as its own directory entry before the files inside it, which is
// the layout unpacking expects: the unpacker creates folders only from directory entries, so a
// file entry whose folder is neither in the archive before it nor on disk fails. Entry names use
// "/" between folders, the zip format's own separator; unpacking also reads "\" as one.
//
// Unpacking stays inside its destination: entries with absolute names, drive names or ".."
// steps, and link entries, are refused with the normal unpack error. Each file is written under
// a temporary name beside its target and renamed into place when complete, so an interrupted
// unpack never leaves a torn file that a later unpack without overwriting would keep; the file
// system is flushed once when the archive is done.
//
// Errors are values: the message is one of the texts below, the cause the underlying error.
//   CompressBytes "压缩字节数组发生错误"   DecompressBytes "解压字节数组发生错误"
//   CompressFile "压缩文件失败"           missing archive "要解压的文件不存在" (the cause names it)
//   any other unpack failure "文件解压发生错误"
// Files written before a failure stay.
//
// An empty password means no encryption when packing and no decryption when unpacking.
// Every copy goes through one buffer of BufferSize bytes per call.
//
// Thread-safety: stateless; the stepwise form belongs to the main thread like every routine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/core/routine.h"

namespace kingdoms {

class ZipHelper {
 public:
  static constexpr int BufferSize = 4096;
  static constexpr int CompressionLevelMin = 0;
  static constexpr int CompressionLevelMax = 9;

  static constexpr const char* kCompressBytesError = "压缩字节数组发生错误";
  static constexpr const char* kDecompressBytesError = "解压字节数组发生错误";
  static constexpr const char* kCompressFileError = "压缩文件失败";
  static constexpr const char* kMissingArchiveError = "要解压的文件不存在";
  static constexpr const char* kUnpackError = "文件解压发生错误";

  // The level clamped to CompressionLevelMin..CompressionLevelMax (0 stores entries uncompressed).
  static int CheckCompressionLevel(int compressionLevel);

  // An archive holding `sourceBytes` as one entry "ZipBytes" dated now; empty input, empty result.
  static Result<std::vector<std::uint8_t>> CompressBytes(std::span<const std::uint8_t> sourceBytes,
                                                         std::string_view password, int compressionLevel);
  // The content of the first entry of an archive held in memory (further entries are ignored);
  // empty input or an archive without entries gives an empty result.
  static Result<std::vector<std::uint8_t>> DecompressBytes(std::span<const std::uint8_t> sourceBytes,
                                                           std::string_view password);

  // Packs files and folders into the archive file `zipFilePath` (its folder is created when
  // missing). Each source is named relative to its parent folder, a folder's own name first, then
  // every folder below it, then every file below it; a path listed twice keeps its first name.
  // `comment` becomes the archive comment (at most 65535 bytes).
  static Status CompressFile(std::span<const std::string> sourceList, const std::string& zipFilePath,
                             std::string_view comment, std::string_view password, int compressionLevel);
  static Status CompressFile(const std::string& path, const std::string& zipFilePath, std::string_view comment,
                             std::string_view password, int compressionLevel);

  // Unpacks an archive file into `destinationDirectory` (the archive's folder when blank; created
  // when missing) in one call. `coverFile` true replaces files that exist, false leaves them.
  static Status DecomparessFile(const std::string& sourceFile, const std::string& destinationDirectory,
                                std::string_view password, bool coverFile);

  // The same, one entry per step: yields false after opening the archive and after each entry it
  // handled (entries left alone
  // because their target exists are passed over within the step), then true once when the
  // archive is done, and ends. Written files get their entry's date. A failure ends the routine
  // with a ZipError (a routine's error ends the routines that wait for it, and is logged).
  // Destroying the routine early closes the archive.
  static ValueRoutine<bool> DecomparessFile2(std::string sourceFile, std::string destinationDirectory,
                                             std::string password, bool coverFile);
};

// What ends a stepwise unpack that failed; what() is the status's message followed by its cause.
class ZipError : public std::runtime_error {
 public:
  explicit ZipError(Status status) : std::runtime_error(status.Describe()), status_(std::move(status)) {}
  const Status& status() const { return status_; }

 private:
  Status status_;
};

}  // namespace kingdoms
