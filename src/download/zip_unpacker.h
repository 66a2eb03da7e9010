// ZipUnpacker: unpacks an archive file entry by entry; what ZipHelper's unpack operations share.
//
// Open() checks the archive and the destination and opens the archive; each Step() then handles
// one entry (a folder created, a file written, an entry with a blank name skipped; entries whose
// target exists are passed over within the step when not overwriting) and says whether the
// archive is done. The archive closes when the unpacker is destroyed or done.
//
// Errors carry ZipHelper's texts; see zip_helper.h for the rules on names and writes.
//
// Thread-safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"

struct archive;

namespace kingdoms {

class ZipUnpacker {
 public:
  struct Options {
    std::string password;   // empty: no decryption
    bool coverFile = false;  // replace files that exist
    bool keepEntryDates = false;  // give written files their entry's date
  };

  ZipUnpacker(std::string sourceFile, std::string destinationDirectory, Options options);
  ~ZipUnpacker();
  ZipUnpacker(const ZipUnpacker&) = delete;
  ZipUnpacker& operator=(const ZipUnpacker&) = delete;

  // REQUIRES: called once, before Step.
  Status Open();
  // True once no entry is left (the archive is then closed). REQUIRES: Open() succeeded.
  Result<bool> Step();

  // The folder entries are unpacked into, with a trailing "/".
  const std::string& destination() const { return destination_; }

 private:
  Status UnpackFile(const std::string& relativeName, long long mtime);
  void Close();

  std::string sourceFile_;
  std::string destination_;
  Options options_;
  archive* archive_ = nullptr;
  std::vector<char> buffer_;
};

}  // namespace kingdoms
