#include "platform/device/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kingdoms {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// 0, or the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<std::uint64_t> counter{0};
  const std::filesystem::path target(path);
  // Cut long names so that the temporary name stays within the file system's name limit.
  const std::string name = target.filename().string().substr(0, 200);
  return (target.parent_path() / ("." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1))))
      .string();
}

}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return Status::Error(Reason(ENOENT));
  const std::string temporary = TemporaryPathFor(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Error(Reason(errno));
  int error = WriteAll(fd, bytes);
  // fsync before the rename: after a crash the name must not point at unwritten data.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Status::Error(Reason(error));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    return Status::Error(Reason(error));
  }
  return Status::Ok();
}

Status ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  return ReplaceFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kingdoms
