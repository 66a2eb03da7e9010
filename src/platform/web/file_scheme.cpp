#include "platform/web/file_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/web/ascii_text.h"

namespace kingdoms {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

Status Failure(std::string text) { return Status::Error(std::move(text)); }

// Closes the descriptor when the read is over, whichever way it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = (text[i] == '%' && i + 2 < text.size()) ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

std::string FileAddress(std::string_view path) {
  std::string address(kFileSchemePrefix);
  for (const char c : path) {
    if (c == '%') {
      address += "%25";
    } else {
      address.push_back(c);
    }
  }
  return address;
}

std::optional<std::string> FileAddressPath(std::string_view url) {
  if (!StartsWithNoCase(url, kFileSchemePrefix)) return std::nullopt;
  std::string_view rest = url.substr(kFileSchemePrefix.size());
  if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  std::string path = PercentDecode(rest);
  // A NUL would cut the path short at the system call and name a different file.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

Result<WebBytes> ReadFileAddress(const std::string& url) {
  const std::optional<std::string> path = FileAddressPath(url);
  if (!path) return Failure("Invalid file address: " + url);
  // Non-blocking, so that a named pipe cannot hold the transfer thread; regular files ignore it.
  FileDescriptor file(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return Failure("Cannot open file: " + *path + ": " + ErrnoText(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Failure("Cannot open file: " + *path + ": " + ErrnoText(errno));
  if (!S_ISREG(status.st_mode)) return Failure("Cannot open file: " + *path + ": not a regular file");

  WebBytes bytes;
  // One byte of slack lets the read that reports the end land without growing the buffer.
  bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(filled + 64 * 1024);  // the file grew
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure("Cannot read file: " + *path + ": " + ErrnoText(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace kingdoms
