/*
 * Reads small input files whole and writes a key pair into a folder, reporting failures as a
 * status text that names the path. Reading stops soon after the size limit, so the limit also
 * holds for devices that never end. A secret goes through a temporary file that already has its
 * final permissions and is then renamed into place; the public half follows only once the private
 * half is there.
 */
#include "pipeline/pack_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assets/content_signature.h"
#include "platform/device/atomic_file.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

std::string Reason() { return std::strerror(errno); }

// Writes `text` to a fresh file beside `path` with `mode` from its creation on, then renames it
// over `path` (ReplaceFileAtomically gives new files the usual permissions, too open for a
// private key even for a moment).
Status WriteFileWithMode(const std::string& path, const std::string& text, mode_t mode) {
  std::string partial = path + ".partial-XXXXXX";
  const int fd = ::mkstemp(partial.data());  // created 0600
  if (fd < 0) return Status::Error("cannot create " + path + ": " + Reason());
  bool written = ::fchmod(fd, mode) == 0;
  // write may take only part of the text, so the loop goes on from done; EINTR is tried again and
  // a count of 0 ends it as a failure.
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  written = written && ::fsync(fd) == 0;
  // Kept now because close may change errno before the message is built.
  const std::string reason = Reason();
  written = ::close(fd) == 0 && written;
  // rename runs only after a complete, synced write, so the path holds either its old content or
  // all of the new.
  if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
    const std::string why = written ? Reason() : reason;
    std::remove(partial.c_str());
    return Status::Error("cannot write " + path + ": " + why);
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> ReadInputFile(const std::string& what, const std::string& path, std::size_t maxBytes) {
  if (path.empty()) return Status::Error(what + ": the path is empty");
  std::error_code error;
  if (fs::is_directory(path, error)) return Status::Error(what + " " + path + " is a folder");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Status::Error("cannot read " + what + " " + path + ": " + Reason());
  std::string bytes;
  char chunk[65536];
  // The size is tested before each chunk, so at most one chunk past the limit is held: with 4 MiB,
  // 64 full chunks still pass the test and the 65th ends the loop, to be refused below.
  while (bytes.size() <= maxBytes) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return Status::Error("cannot read " + what + " " + path);
  if (bytes.size() > maxBytes) {
    return Status::Error(what + " " + path + " is larger than " + std::to_string(maxBytes >> 10) + " KiB");
  }
  return bytes;
}

Status WriteContentKeyPair(const std::string& folder, bool replace) {
  if (folder.empty()) return Status::Error("the key folder is empty");
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) {
    return Status::Error("cannot create the key folder " + folder +
                         (error ? ": " + error.message() : std::string(": a file is in the way")));
  }
  const std::string privatePath = folder + "/content.key";
  // symlink_status does not follow links, so a link whose target is gone still counts as an
  // existing key.
  if (!replace && fs::exists(fs::symlink_status(privatePath, error))) {
    return Status::Error(privatePath +
                         " exists; replacing it would stop every shipped client from verifying later updates "
                         "(use --force to replace it)");
  }
  const auto keys = ContentSignature::GenerateKeyPair();
  if (!keys) return Status::Error("cannot make a key pair");
  if (Status s = WriteFileWithMode(privatePath, keys->privateKeyPem, S_IRUSR | S_IWUSR); !s) return s;
  const std::string publicPath = folder + "/content.pub";
  if (Status s = ReplaceFileAtomically(publicPath, keys->publicKeyPem); !s) {
    return s.WithContext("cannot write " + publicPath);
  }
  return Status::Ok();
}

}  // namespace kingdoms
