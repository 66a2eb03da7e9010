/*
 * Wraps file and folder work so that failures come back as return values and log lines instead of
 * exceptions, and adds path and text helpers. The public methods pass their work as a lambda to
 * FailureOf, SafeWrite, SafeRead or ListTree, which turn error codes and standard exceptions into
 * one text for the logger. Below them, small helpers do the system calls and answer a
 * std::error_code. The methods share no state. The regular expression search works on code points,
 * so text is decoded from UTF-8 on the way in and encoded again on the way out.
 */
#include "diagnostics/utility_game.h"

// Has to be defined before pcre2.h is included, as it selects the 32-bit functions. With one unit
// per code point, match offsets can index the decoded text directly.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <fcntl.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "diagnostics/logger.h"
#include "diagnostics/lower_case.h"
#include "platform/device/app_folders.h"
#include "platform/device/atomic_file.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

constexpr size_t kReadChunk = 64 * 1024;

// Reads errno, so it must run before another call can overwrite it; this is why CopyFileContents
// stores the error before closing a descriptor.
std::error_code LastError() { return {errno, std::system_category()}; }

// Runs `operation`, which answers an error code; a thrown exception (out of memory, say) counts
// as a failure with its text. Answers the failure's text, or absent when it succeeded.
template <typename Operation>
std::optional<std::string> FailureOf(Operation&& operation) {
  try {
    const std::error_code error = operation();
    if (!error) return std::nullopt;
    return error.message();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

// A file is anything there that is not a folder, following links.
bool IsFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

bool IsFolder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Compares what the paths lead to, not their spelling, so two links to one file are the same. A
// path that does not exist gives false, which lets a copy to a new name go ahead.
bool IsSameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Best effort: gives a regular file's owner write permission when it lacks it.
void ClearAttributes(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return;
  if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) return;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
}

std::error_code CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  return error;
}

std::error_code CreateParentFolder(const fs::path& file) {
  const fs::path parent = file.parent_path();
  // A bare file name has an empty parent, meaning the working directory, and needs no folder.
  return parent.empty() ? std::error_code() : CreateFolder(parent);
}

std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take fewer bytes than offered. The loop drops what was taken and offers the rest,
    // and an interrupted call is repeated with the same data.
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

template <typename Buffer>
std::error_code ReadAll(int fd, Buffer& out) {
  struct stat info {};
  // The size is only a hint that saves reallocations. The end is decided by read answering 0, so a
  // file that grows or reports size 0 is still read to its end.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<size_t>(info.st_size));
  while (true) {
    const size_t used = out.size();
    out.resize(used + kReadChunk);
    const ssize_t got = ::read(fd, out.data() + used, kReadChunk);
    // The buffer was enlarged by a whole chunk before the read; this cuts it back to the bytes
    // received. After an interrupted read that is none, and the loop tries again from the same
    // position.
    out.resize(used + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0) return {};
    if (got < 0 && errno != EINTR) return LastError();
  }
}

template <typename Buffer>
std::error_code ReadWholeFile(const fs::path& path, Buffer& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  const std::error_code error = ReadAll(fd, out);
  ::close(fd);
  return error;
}

// Copies the bytes and permission bits of `from` to `to` (created or truncated); a failed copy
// removes what it wrote.
std::error_code CopyFileContents(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return LastError();
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    const std::error_code error = LastError();
    ::close(in);
    return error;
  }
  // The mode counts only when open creates the file, and the process umask is taken off it.
  // SafeCopyFile tries to delete an old destination first, so normally the file is new here.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    const std::error_code error = LastError();
    ::close(in);
    return error;
  }
  std::error_code error;
  std::string chunk(kReadChunk, '\0');
  while (!error) {
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      // An interrupted read leaves error clear and is repeated; another failure sets it, and the
      // loop condition then ends the copy.
      if (errno != EINTR) error = LastError();
      continue;
    }
    error = WriteAll(out, std::string_view(chunk.data(), static_cast<size_t>(got)));
  }
  ::close(in);
  // Closing can be the first call to report that written data did not reach the disk, so its
  // result counts. An earlier error is kept, as it is nearer the cause.
  if (::close(out) != 0 && !error) error = LastError();
  if (error) ::unlink(to.c_str());
  return error;
}

std::error_code MoveFile(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  // rename cannot cross file systems and answers EXDEV there; only then are the contents copied
  // and the source removed. If that removal fails, the error is reported and both files exist.
  if (errno != EXDEV) return LastError();
  if (const std::error_code error = CopyFileContents(from, to)) return error;
  return ::unlink(from.c_str()) == 0 ? std::error_code() : LastError();
}

// Deletes the files directly in `folder`, then its subfolders depth first, then `folder`. Links
// are deleted as links, never followed.
std::error_code DeleteFolderContentsAndSelf(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> files;
  std::vector<fs::path> subfolders;
  // The folder is listed completely before anything is deleted, so the iteration never runs over a
  // directory that is changing. An error ends the loop and is picked up by the check after it.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The status of the entry itself, not of a link's target: a link to a folder lands in files
    // and is unlinked, so its target's contents stay.
    const fs::file_status status = it->symlink_status(error);
    if (error) return error;
    (fs::is_directory(status) ? subfolders : files).push_back(it->path());
  }
  if (error) return error;
  for (const fs::path& file : files) {
    ClearAttributes(file);
    if (::unlink(file.c_str()) != 0) return LastError();
  }
  for (const fs::path& subfolder : subfolders) {
    if (const std::error_code failed = DeleteFolderContentsAndSelf(subfolder)) return failed;
  }
  return ::rmdir(folder.c_str()) == 0 ? std::error_code() : LastError();
}

// DeleteDirectory's work: nothing when no folder is there; a link to a folder loses the link only.
std::error_code DeleteFolderTree(const fs::path& folder) {
  // IsFolder follows links, so a link to a folder passes this check and must be told apart by
  // is_symlink before the recursive deletion.
  if (!IsFolder(folder)) return {};
  std::error_code error;
  if (fs::is_symlink(folder, error)) return ::unlink(folder.c_str()) == 0 ? std::error_code() : LastError();
  return DeleteFolderContentsAndSelf(folder);
}

template <typename MakeBytes>
bool SafeWrite(std::string_view message, std::string_view outFile, MakeBytes&& makeBytes) {
  // An empty path is refused without a log line.
  if (outFile.empty()) return false;
  std::optional<std::string> failure = FailureOf([&] { return CreateParentFolder(fs::path(outFile)); });
  if (!failure) {
    try {
      // The view from makeBytes must stay valid until the replacement is done, so the callable or
      // its caller has to own the bytes. A Status comes back here rather than an error code, hence
      // the separate try block instead of FailureOf.
      const Status written = ReplaceFileAtomically(std::string(outFile), makeBytes());
      if (!written.ok()) failure = written.message();
    } catch (const std::exception& e) {
      failure = std::string(e.what());
    }
  }
  if (!failure) return true;
  Logger::LogError(message, outFile, *failure);
  return false;
}

// Reads the file into a Buffer and hands it to `convert`; absent for an empty path or no file.
template <typename Buffer, typename Convert>
auto SafeRead(std::string_view message, std::string_view inFile, Convert&& convert)
    -> std::optional<decltype(convert(Buffer()))> {
  std::optional<decltype(convert(Buffer()))> result;
  if (inFile.empty()) return result;
  const std::optional<std::string> failure = FailureOf([&]() -> std::error_code {
    const fs::path path(inFile);
    // A missing file is no failure: nothing is logged and the caller gets an absent result. An
    // existing empty file gives a present, empty one.
    if (!IsFile(path)) return {};
    ClearAttributes(path);
    Buffer buffer;
    if (const std::error_code error = ReadWholeFile(path, buffer)) return error;
    result = convert(std::move(buffer));
    return {};
  });
  if (!failure) return result;
  Logger::LogError(message, inFile, *failure);
  return std::nullopt;
}

std::string WithoutByteOrderMark(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// Accepts "\n", "\r" and "\r\n" as line ends. A terminator at the end adds no empty line, while an
// empty line in the middle is kept: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// Every entry under `path` that `keep` accepts, sorted; failures logged as `operation`'s.
template <typename Keep>
std::optional<std::vector<std::string>> ListTree(std::string_view operation, std::string_view path, Keep&& keep) {
  if (path.empty()) return std::nullopt;
  std::vector<std::string> found;
  const std::optional<std::string> failure = FailureOf([&] {
    std::error_code error;
    // Linked folders are reported as entries but not entered, which is the iterator's default and
    // keeps link cycles from looping.
    for (fs::recursive_directory_iterator it(fs::path(path), error), end; !error && it != end; it.increment(error)) {
      if (keep(*it)) found.push_back(it->path().string());
    }
    return error;
  });
  // One error discards everything found so far, so a caller never mistakes a partial list for a
  // full one.
  if (failure) {
    Logger::LogError(std::string(operation) + " failed! path = {0} with err = {1}", path, *failure);
    return std::nullopt;
  }
  // Directory order is unspecified; sorting by the path's bytes makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

bool IsFileEntry(const fs::directory_entry& entry) {
  std::error_code error;
  // A link whose target is gone is not a directory and so counts as a file here, whereas IsFile
  // answers false for it.
  return !entry.is_directory(error);
}

bool IsFolderEntry(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error);
}

size_t Utf8Length(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // A stray continuation byte counts as one character. The result is cut to what is left, so a
  // lead byte asking for 3 with only 2 bytes remaining gives 2 and the caller cannot step past the
  // end.
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - at);
}

// "*" matches any run of characters, "?" one character (a UTF-8 sequence), anything else itself.
bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starAt = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the newest star and lets it match nothing at first. Earlier stars need no
      // record, because a later star can absorb whatever they would have taken.
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += Utf8Length(name, n);
      ++p;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++n;
      ++p;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts behind it. For
      // "ab.txt" against "*.txt" the star grows over "a" and then "b", after which ".txt" matches
      // literally.
      starName += Utf8Length(name, starName);
      n = starName;
      p = starAt + 1;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so the pattern may have nothing but stars left: "a*" matches "a", "a?"
  // does not.
  return p == pattern.size();
}

// UTF-8 to code points; a malformed sequence becomes U+FFFD and costs one byte.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
  struct Lead {
    size_t length;
    std::uint32_t bits;
    // The smallest code point that needs this length; a lower result is an overlong encoding and
    // is rejected.
    std::uint32_t minimum;
  };
  auto leadOf = [](unsigned char byte) -> Lead {
    if (byte < 0x80) return {1, byte, 0};
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to length 0, as
    // continuation bytes do.
    if (byte >= 0xC2 && byte < 0xE0) return {2, byte & 0x1Fu, 0x80};
    if (byte >= 0xE0 && byte < 0xF0) return {3, byte & 0x0Fu, 0x800};
    if (byte >= 0xF0 && byte < 0xF5) return {4, byte & 0x07u, 0x10000};
    return {0, 0, 0};
  };
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Lead lead = leadOf(static_cast<unsigned char>(text[i]));
    bool valid = lead.length > 0 && i + lead.length <= text.size();
    std::uint32_t code = lead.bits;
    for (size_t k = 1; valid && k < lead.length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes (3 << 6) | 0x29,
      // which is 0xE9.
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, values past the Unicode range and surrogates are refused, so the output
    // holds only valid code points. The bytes E0 80 80 decode to 0, below 0x800, and yield three
    // U+FFFD, one per byte.
    valid = valid && code >= lead.minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    out.push_back(valid ? code : 0xFFFD);
    i += valid ? lead.length : 1;
  }
  return out;
}

// Does not check its input, which must already be valid code points. U+53EF takes the three-byte
// branch and gives E5 8F AF. A U+FFFD put in by DecodeUtf8 is written as such; the original bytes
// are not restored.
std::string EncodeUtf8(const std::uint32_t* codes, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::uint32_t c = codes[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string RegexErrorText(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
  // A negative length means the library could not supply the whole message; the text is then
  // empty.
  return EncodeUtf8(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

struct RegexCodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

void ReplaceAll(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

}  // namespace

bool UtilityGame::SafeWriteAllBytes(std::string_view outFile, std::span<const std::uint8_t> outBytes) {
  return SafeWrite("SafeWriteAllBytes failed! path = {0} with err = {1}", outFile, [&] {
    return std::string_view(reinterpret_cast<const char*>(outBytes.data()), outBytes.size());
  });
}

bool UtilityGame::SafeWriteAllLines(std::string_view outFile, std::span<const std::string> outLines) {
  // The text lives inside the lambda, so the returned view is still valid while SafeWrite uses it.
  // Each line gets a "\n", the last one too, and no lines at all give an empty file.
  return SafeWrite("SafeWriteAllLines failed! path = {0} with err = {1}", outFile, [&, text = std::string()]() mutable {
    for (const std::string& line : outLines) (text += line) += '\n';
    return std::string_view(text);
  });
}

bool UtilityGame::SafeWriteAllText(std::string_view outFile, std::string_view text) {
  return SafeWrite("SafeWriteAllText failed! path = {0} with err = {1}", outFile, [&] { return text; });
}

std::optional<std::vector<std::uint8_t>> UtilityGame::SafeReadAllBytes(std::string_view inFile) {
  return SafeRead<std::vector<std::uint8_t>>("SafeReadAllBytes failed! path = {0} with err = {1}", inFile,
                                             [](std::vector<std::uint8_t> bytes) { return bytes; });
}

std::optional<std::vector<std::string>> UtilityGame::SafeReadAllLines(std::string_view inFile) {
  return SafeRead<std::string>("SafeReadAllLines failed! path = {0} with err = {1}", inFile,
                               [](std::string text) { return SplitLines(WithoutByteOrderMark(std::move(text))); });
}

std::optional<std::string> UtilityGame::SafeReadAllText(std::string_view inFile) {
  return SafeRead<std::string>("SafeReadAllText failed! path = {0} with err = {1}", inFile, WithoutByteOrderMark);
}

bool UtilityGame::SafeDeleteFile(std::string_view filePath) {
  if (filePath.empty()) return true;
  const std::optional<std::string> failure = FailureOf([&]() -> std::error_code {
    const fs::path path(filePath);
    // Nothing to delete counts as success, and so does a folder under this name, which is left
    // alone.
    if (!IsFile(path)) return {};
    ClearAttributes(path);
    return ::unlink(path.c_str()) == 0 ? std::error_code() : LastError();
  });
  if (!failure) return true;
  Logger::LogError("SafeDeleteFile failed! path = {0} with err: {1}", filePath, *failure);
  return false;
}

bool UtilityGame::SafeDeleteDir(std::string_view folderPath) {
  if (folderPath.empty()) return true;
  const std::optional<std::string> failure = FailureOf([&] { return DeleteFolderTree(fs::path(folderPath)); });
  if (!failure) return true;
  Logger::LogError("SafeDeleteDir failed! path = {0} with err: {1}", folderPath, *failure);
  return false;
}

bool UtilityGame::SafeClearDir(std::string_view folderPath) {
  if (folderPath.empty()) return true;
  const std::optional<std::string> failure = FailureOf([&] {
    const fs::path folder(folderPath);
    // Deleting and creating again also covers a folder that was not there. When the path is a link
    // to a folder, the link is replaced by a real folder and the target keeps its contents.
    if (const std::error_code error = DeleteFolderTree(folder)) return error;
    return CreateFolder(folder);
  });
  if (!failure) return true;
  Logger::LogError("SafeClearDir failed! path = {0} with err = {1}", folderPath, *failure);
  return false;
}

bool UtilityGame::SafeRenameFile(std::string_view sourceFileName, std::string_view destFileName) {
  if (sourceFileName.empty()) return false;
  const std::optional<std::string> failure = FailureOf([&]() -> std::error_code {
    const fs::path source(sourceFileName);
    const fs::path destination(destFileName);
    // Deleting the destination first would delete the source itself.
    if (!IsFile(source) || IsSameFile(source, destination)) return {};
    // Reports its own failure to the log; the move is tried either way.
    SafeDeleteFile(destFileName);
    ClearAttributes(source);
    return MoveFile(source, destination);
  });
  if (!failure) return true;
  Logger::LogError("SafeRenameFile failed! path = {0} with err: {1}", sourceFileName, *failure);
  return false;
}

bool UtilityGame::SafeCopyFile(std::string_view fromFile, std::string_view toFile) {
  if (fromFile.empty()) return false;
  // Kept outside the lambda to tell two quiet outcomes apart: a missing source answers false,
  // while copying a file onto itself answers true without touching it.
  bool sourceFound = false;
  const std::optional<std::string> failure = FailureOf([&]() -> std::error_code {
    const fs::path source(fromFile);
    const fs::path destination(toFile);
    sourceFound = IsFile(source);
    if (!sourceFound || IsSameFile(source, destination)) return {};
    if (const std::error_code error = CreateParentFolder(destination)) return error;
    SafeDeleteFile(toFile);
    return CopyFileContents(source, destination);
  });
  if (!failure) return sourceFound;
  Logger::LogError("SafeCopyFile failed! formFile = {0}, toFile = {1}, with err = {2}", fromFile, toFile, *failure);
  return false;
}

bool UtilityGame::CheckFileAndCreateDirWhenNeeded(std::string_view filePath) {
  if (filePath.empty()) return true;
  const std::optional<std::string> failure = FailureOf([&] { return CreateParentFolder(fs::path(filePath)); });
  if (!failure) return true;
  Logger::LogError("CheckFileAndCreateDirWhenNeeded failed! path = {0} with err = {1}", filePath, *failure);
  return false;
}

bool UtilityGame::CheckDirAndCreateWhenNeeded(std::string_view folderPath) {
  if (folderPath.empty()) return true;
  const std::optional<std::string> failure = FailureOf([&] { return CreateFolder(fs::path(folderPath)); });
  if (!failure) return true;
  Logger::LogError("CheckDirAndCreateWhenNeeded failed! path = {0} with err = {1}", folderPath, *failure);
  return false;
}

bool UtilityGame::DeleteDirectory(std::string_view dirPath) {
  const std::optional<std::string> failure = FailureOf([&] { return DeleteFolderTree(fs::path(dirPath)); });
  if (!failure) return true;
  Logger::LogError("DeleteDirectory failed! path = {0} with err = {1}", dirPath, *failure);
  return false;
}

std::optional<std::vector<std::string>> UtilityGame::GetSpecifyFilesInFolder(
    std::string_view path, const std::optional<std::vector<std::string>>& extensions, bool exclude) {
  return ListTree("GetSpecifyFilesInFolder", path, [&](const fs::directory_entry& entry) {
    if (!IsFileEntry(entry)) return false;
    if (!extensions) return true;
    // The extension arrives in lower case with its dot, so the listed ones must be written that
    // way: ".png" can match, "png" and ".PNG" cannot.
    const std::string extension = GetFileExtension(entry.path().native());
    const bool listed = std::find(extensions->begin(), extensions->end(), extension) != extensions->end();
    // With {".meta"} and exclude set, "a.meta" is listed and dropped while "a.png" is kept; with
    // exclude clear it is the other way round. Without a list, exclude has no effect.
    return listed != exclude;
  });
}

std::optional<std::vector<std::string>> UtilityGame::GetSpecifyFilesInFolder(std::string_view path,
                                                                           std::string_view pattern) {
  return ListTree("GetSpecifyFilesInFolder", path, [&](const fs::directory_entry& entry) {
    // The pattern is compared with the file name alone, so folder names play no part.
    return IsFileEntry(entry) && MatchesWildcard(entry.path().filename().native(), pattern);
  });
}

std::optional<std::vector<std::string>> UtilityGame::GetAllFilesInFolder(std::string_view path) {
  return GetSpecifyFilesInFolder(path, std::nullopt, false);
}

std::optional<std::vector<std::string>> UtilityGame::GetAllDirsInFolder(std::string_view path) {
  return ListTree("GetAllDirsInFolder", path, IsFolderEntry);
}

std::string UtilityGame::FormatToEnginePath(std::string_view path) {
  std::string text(path);
  ReplaceAll(text, '\\', '/');
  return text;
}

std::string UtilityGame::FormatToSysFilePath(std::string_view path) {
  std::string text(path);
  ReplaceAll(text, '/', '\\');
  return text;
}

std::optional<std::string> UtilityGame::FullPathToAssetPath(std::string_view fullPath) {
  const std::string path = FormatToEnginePath(fullPath);
  const std::string dataFolder = FormatToEnginePath(AppFolders::DataPath());
  if (dataFolder.empty() || !path.starts_with(dataFolder)) return std::nullopt;
  // The rest keeps its leading slash: with a data folder of "/d/Data", the path "/d/Data/a.png"
  // leaves "/a.png" to follow the assets folder name. The comparison is case-sensitive.
  return std::string(AssetsFolderName) + path.substr(dataFolder.size());
}

std::string UtilityGame::GetFileExtension(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  // Looking only behind the last separator keeps a dot in a folder name out: "v1.2/readme" has no
  // extension. "a.tar.GZ" gives ".gz", and a name ending in a dot gives an empty text.
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return ToLowerCase(name.substr(dot));
}

std::string UtilityGame::FindMatchContentInText(std::string_view fileContent, std::string_view start,
                                                std::string_view end) {
  const size_t from = fileContent.find(start);
  const size_t to = fileContent.find(end);
  // Both markers are searched from the beginning of the text. If the first end marker finishes at
  // or before the first start marker, the answer is empty, even when another end marker follows
  // later.
  if (from == std::string_view::npos || to == std::string_view::npos || to + end.size() <= from) return {};
  return std::string(fileContent.substr(from, to + end.size() - from));
}

std::string UtilityGame::FindMatchContentInText1(std::string_view fileContent, std::string_view start,
                                                 std::string_view end) {
  // The markers go in as regular expression text, so their special characters keep their meaning.
  // The group is greedy and crosses line breaks, so the match runs to the last end marker:
  // "<a>1</a><a>2</a>" with "<a>" and "</a>" comes back whole.
  const std::string pattern = std::string(start) + "([\\s\\S]*).*?" + std::string(end);
  const std::vector<std::uint32_t> pattern32 = DecodeUtf8(pattern);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  const std::unique_ptr<pcre2_code, RegexCodeDeleter> code(pcre2_compile(
      pattern32.data(), pattern32.size(), PCRE2_UTF | PCRE2_UCP, &errorCode, &errorOffset, nullptr));
  if (!code) {
    Logger::LogError("FindMatchContentInText1 failed! pattern = {0} with err = {1}", pattern, RegexErrorText(errorCode));
    return {};
  }
  const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!match) return {};
  const std::vector<std::uint32_t> subject = DecodeUtf8(fileContent);
  // The library's own check of the subject can be skipped because DecodeUtf8 leaves only valid
  // code points; with other input the flag would make the call's behaviour undefined.
  const int result = pcre2_match(code.get(), subject.data(), subject.size(), 0, PCRE2_NO_UTF_CHECK, match.get(), nullptr);
  // Finding nothing is an ordinary result and is not logged, unlike the other negative codes, such
  // as an exceeded match limit.
  if (result == PCRE2_ERROR_NOMATCH) return {};
  if (result < 0) {
    Logger::LogError("FindMatchContentInText1 failed! pattern = {0} with err = {1}", pattern, RegexErrorText(result));
    return {};
  }
  // The first pair holds the start and end of the whole match, counted in code points.
  const PCRE2_SIZE* range = pcre2_get_ovector_pointer(match.get());
  if (range[1] <= range[0]) return {};
  return EncodeUtf8(subject.data() + range[0], range[1] - range[0]);
}

std::vector<std::string> UtilityGame::FindMatchListInText(std::string_view fileContent, std::string_view start,
                                                          std::string_view end) {
  std::vector<std::string> regions;
  // An empty end marker would be found at once without moving remaining forward, and the loop
  // would not finish.
  if (start.empty() || end.empty()) return regions;
  size_t remaining = 0;
  while (true) {
    const size_t from = fileContent.find(start, remaining);
    const size_t to = fileContent.find(end, remaining);
    if (from == std::string_view::npos || to == std::string_view::npos) break;
    const size_t stop = to + end.size();
    // An end marker lying before the next start is skipped: in "a>b<c>" the first round finds ">"
    // at 1 and "<" at 3, adds nothing and goes on from 2, and the second adds "<c>".
    if (stop > from) regions.emplace_back(fileContent.substr(from, stop - from));
    remaining = stop;
  }
  return regions;
}

int UtilityGame::IndexNext(int& pIndex, int pMin, int pMax) {
  // pMax is included in the range: from 0 to 3, the index 3 is followed by 0. An index already
  // above pMax also returns to pMin, and since the sum is formed only below pMax it cannot
  // overflow.
  pIndex = pIndex >= pMax ? pMin : pIndex + 1;
  return pIndex;
}

std::vector<std::uint8_t> UtilityGame::Encypt(std::span<const std::uint8_t> targetData, std::uint8_t key) {
  std::vector<std::uint8_t> out(targetData.begin(), targetData.end());
  // XOR undoes itself, so a second call with the same key restores the data: 0x41 with key 0x0F
  // gives 0x4E, and 0x4E gives 0x41 again. A key of 0 changes nothing.
  for (std::uint8_t& byte : out) byte ^= key;
  return out;
}

}  // namespace kingdoms
