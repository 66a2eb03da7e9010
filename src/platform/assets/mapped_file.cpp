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
  // Pages are mapped as they are first touched, not all up front: the kernel maps a run of cached
  // pages per fault, so the first pass over the bytes (checksums, decompression) pays for them as
  // it goes, and bytes that no one reads cost nothing.
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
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
