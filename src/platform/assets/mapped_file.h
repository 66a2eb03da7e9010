// MappedFile: a whole file mapped read-only into memory.
//
// The mapping is private and read-only, with every page mapped at open (bundles are read whole);
// the file descriptor is closed once the mapping exists.
// The content pipeline and the updater replace bundle files by rename, never in place, so a
// mapping keeps seeing the file it opened.
//
// Thread-safety: immutable after Open; the bytes may be read from any thread.
// Private to its folder: only files of platform/assets include this header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/assets/shared_bytes.h"

namespace kingdoms {

class MappedFile {
 public:
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // The file's bytes, or empty with `error` set ("cannot open: No such file or directory").
  // An empty file gives empty bytes and no error.
  static SharedBytes Open(const std::string& path, std::string& error);

 private:
  MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}

  void* address_;
  std::size_t size_;
};

}  // namespace kingdoms
