// UtilityGame: file-system and text operations used across the client and by the scripts.
//
// The Safe operations never let a failure reach the caller: they log it at error level through
// Logger::LogError with the message of the operation ({0} the path, {1} the system's error text)
// and answer false or absent. A missing file or an empty path is not a failure: it is answered
// without a log line, as each operation says. The other folder and listing operations log their
// failures in the same form ("<Operation> failed! path = {0} with err = {1}") and answer false
// or absent.
//
// Writes are atomic: the bytes go to a temporary file in the target's folder
// (".<name>.tmp-<pid>-<n>"), which is flushed to storage and then renamed over the target. A
// failed write removes the temporary file and leaves the old content as it was; writing over a
// read-only file succeeds. "Clearing a file's attributes" gives its owner write permission; it is
// done on a best-effort basis before reads, deletes and renames and never makes them fail.
//
// Symbolic links are never followed into another folder when deleting or listing: a link is
// deleted as the link itself, and a link to a folder is listed with the folders but not entered.
//
// Listings are sorted by path (byte order), so their order does not depend on the file system.
// Text is UTF-8; read text is returned as it is, except that a UTF-8 byte-order mark at the start
// is dropped.
//
// Thread-safety: every operation may be called from any thread, except FullPathToAssetPath,
// which reads the application's folders (main thread). Operations on the same files from several
// threads see the file system's own ordering.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

class UtilityGame {
 public:
  static constexpr std::string_view AssetsFolderName = "Assets";

  // --- Safe file operations. Error message in quotes; see the top of the file. ---

  // False for an empty path; creates the file's folder when missing; replaces the file.
  // "SafeWriteAllBytes failed! path = {0} with err = {1}"
  static bool SafeWriteAllBytes(std::string_view outFile, std::span<const std::uint8_t> outBytes);
  // Each line followed by "\n". "SafeWriteAllLines failed! path = {0} with err = {1}"
  static bool SafeWriteAllLines(std::string_view outFile, std::span<const std::string> outLines);
  // The text's bytes, no byte-order mark. "SafeWriteAllText failed! path = {0} with err = {1}"
  static bool SafeWriteAllText(std::string_view outFile, std::string_view text);

  // Absent for an empty path or when no file is there (a folder is not a file).
  // "SafeReadAllBytes failed! path = {0} with err = {1}"
  static std::optional<std::vector<std::uint8_t>> SafeReadAllBytes(std::string_view inFile);
  // Lines end at "\n", "\r\n" or "\r"; a final line break adds no empty line.
  // "SafeReadAllLines failed! path = {0} with err = {1}"
  static std::optional<std::vector<std::string>> SafeReadAllLines(std::string_view inFile);
  // "SafeReadAllText failed! path = {0} with err = {1}"
  static std::optional<std::string> SafeReadAllText(std::string_view inFile);

  // Deletes the file when the path is non-empty and a file is there; true also when there was
  // nothing to delete (a folder is left alone). "SafeDeleteFile failed! path = {0} with err: {1}"
  static bool SafeDeleteFile(std::string_view filePath);
  // DeleteDirectory when the path is non-empty and a folder is there; true also when there was
  // nothing to delete. "SafeDeleteDir failed! path = {0} with err: {1}"
  static bool SafeDeleteDir(std::string_view folderPath);
  // True at once for an empty path; otherwise deletes the folder when there, then creates it
  // empty. "SafeClearDir failed! path = {0} with err = {1}"
  static bool SafeClearDir(std::string_view folderPath);
  // False for an empty source; true when no source file is there (nothing changes). Otherwise
  // replaces the destination with the source (SafeDeleteFile of the destination first; moves
  // across file systems by copying). Renaming a file to itself changes nothing.
  // "SafeRenameFile failed! path = {0} with err: {1}" ({0} the source)
  static bool SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName);
  // False when the source path is empty or no source file is there; creates the destination's
  // folder, SafeDeleteFile of the destination, then copies (with the source's permissions).
  // Copying a file onto itself changes nothing.
  // "SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}"
  static bool SafeCopyFile(std::string_view fromFile, std::string_view toFile);

  // --- Folders ---

  // Creates the folder that would hold `filePath` (with missing parents); true for an empty path.
  static bool CheckFileAndCreateDirWhenNeeded(std::string_view filePath);
  // Creates the folder (with missing parents) when the path is non-empty and it is missing.
  static bool CheckDirAndCreateWhenNeeded(std::string_view folderPath);
  // When the folder exists: deletes the files directly in it, then each subfolder the same way
  // (depth first), then the folder itself. True when nothing is left or nothing was there.
  static bool DeleteDirectory(std::string_view dirPath);

  // Every file under `path` and all its subfolders; with `extensions`, only files whose
  // GetFileExtension is in the list (or, with `exclude`, is not). Absent for an empty path or a
  // folder that cannot be listed.
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(
      std::string_view path, const std::optional<std::vector<std::string>>& extensions, bool exclude);
  // Every file under `path` and its subfolders whose name matches the wildcard `pattern` ("*" any
  // run of characters, "?" one character; case-sensitive, the whole name). Absent as above.
  static std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(std::string_view path,
                                                                       std::string_view pattern);
  static std::optional<std::vector<std::string>> GetAllFilesInFolder(std::string_view path);
  // Every folder under `path`, all levels. Absent as above.
  static std::optional<std::vector<std::string>> GetAllDirsInFolder(std::string_view path);

  // --- Paths and text ---

  // Every "\" replaced by "/".
  static std::string FormatToEnginePath(std::string_view path);
  // Every "/" replaced by "\".
  static std::string FormatToSysFilePath(std::string_view path);
  // "Assets" + the rest of the path after the application's data folder (both with "/"), or
  // absent when the path is not inside it or no data folder is set.
  static std::optional<std::string> FullPathToAssetPath(std::string_view fullPath);
  // The extension of the last path element ("/" or "\" separated) with its dot, ASCII letters in
  // lower case; empty when there is none (a name ending in "." has none).
  static std::string GetFileExtension(std::string_view path);

  // The text from the first `start` to the end of the first `end`; empty when a marker is missing
  // or that `end` finishes before that `start` begins.
  static std::string FindMatchContentInText(std::string_view fileContent, std::string_view start,
                                            std::string_view end);
  // The first match of the regular expression start + "([\s\S]*).*?" + end (both markers are
  // themselves expressions; characters are code points, \s and \d are Unicode-aware); empty when
  // there is no match. An expression that does not compile, or a match that exceeds the engine's
  // limits, is logged and answers empty:
  // "FindMatchContentInText1 failed! pattern = {0} with err = {1}"
  static std::string FindMatchContentInText1(std::string_view fileContent, std::string_view start,
                                             std::string_view end);
  // The regions one after another: in the remaining text, from the first `start` to the end of
  // the first `end`; the search goes on after that `end`. Stops when a marker is missing. An `end`
  // that finishes before its `start` adds no region (the search goes on after it). Empty markers
  // find nothing.
  static std::vector<std::string> FindMatchListInText(std::string_view fileContent, std::string_view start,
                                                      std::string_view end);

  // --- Numbers and bytes ---

  // The cyclic step of a ring index: pIndex + 1, or pMin when that would exceed pMax. Stores the
  // result in pIndex and returns it.
  static int IndexNext(int& pIndex, int pMin, int pMax);
  // Each byte XOR `key`; applying it twice gives the input back.
  static std::vector<std::uint8_t> Encypt(std::span<const std::uint8_t> targetData, std::uint8_t key);
};

}  // namespace kingdoms
