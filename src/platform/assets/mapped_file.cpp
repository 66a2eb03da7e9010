#include "platform/assets/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kingdoms {

MappedFile::~MappedFile() { ::munmap(address_, size_); }

SharedBytes MappedFile::Open(const std::string& path, std::string& error) {
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return {};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return {};
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) {
    ::close(fd);
    return {};
  }
  // Bundles are read whole (loading any asset of a bundle reads them all): map every page now,
  // which costs far less than faulting them in one by one.
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  const int mapErrno = errno;
  ::close(fd);
  if (address == MAP_FAILED) {
    error = std::string("cannot map: ") + std::strerror(mapErrno);
    return {};
  }
  std::shared_ptr<const MappedFile> owner(new MappedFile(address, size));
  return SharedBytes(owner, {static_cast<const std::uint8_t*>(address), size});
}

}  // namespace kingdoms
