/*
 * Checks names and paths, copies folder trees and puts finished files in place. The two predicates
 * guard outside input, but neither CopyFolder nor WriteFileAtomically calls them, so a caller runs
 * them first. The functions share no state, and the disk operations take an error_code, so a
 * failed one comes back as a Status instead of an exception.
 */
#include "platform/android/android_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kingdoms {
namespace fs = std::filesystem;

bool IsPlainFileName(std::string_view name) {
  // An embedded zero byte is refused because file calls that take C strings would cut the name
  // short there.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Compares whole path elements, not text: under root /r/data, /r/database fails because "database"
// differs from "data", while /r/data/../data/x resolves to /r/data/x and passes. weakly_canonical
// also accepts a path whose last parts do not exist yet. An empty argument counts as outside.
bool IsInsideFolder(const std::string& root, const std::string& path) {
  if (root.empty() || path.empty()) return false;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  const fs::path candidate = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  auto b = base.begin();
  auto c = candidate.begin();
  for (; b != base.end(); ++b, ++c) {
    if (b->empty()) continue;  // the trailing empty element of "dir/"
    if (c == candidate.end() || *b != *c) return false;
  }
  return true;
}

Status CopyFolder(const std::string& source, const std::string& target, int& copied) {
  std::error_code ec;
  // symlink_status does not follow links, so a source that is itself a link is refused.
  if (!fs::is_directory(fs::symlink_status(source, ec))) return Status::Error("no folder " + source);
  fs::create_directories(target, ec);
  if (ec) return Status::Error("cannot create " + target, ec.message());
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
  if (ec) return Status::Error("cannot read " + source, ec.message());
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Status::Error("cannot read " + source, ec.message());
    const fs::file_status status = it->symlink_status(ec);
    const fs::path destination = fs::path(target) / fs::relative(it->path(), source, ec);
    if (fs::is_directory(status)) {
      fs::create_directories(destination, ec);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(it->path(), destination, fs::copy_options::overwrite_existing, ec);
      if (!ec) ++copied;
    } else {
      continue;  // links, devices and pipes are not copied
    }
    if (ec) return Status::Error("cannot copy to " + destination.string(), ec.message());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen only here.
  if (ec) return Status::Error("cannot read " + source, ec.message());
  return Status::Ok();
}

Status WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Being in the same folder keeps the rename within one file system.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Status::Error("cannot write " + temporary);
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return Status::Error("cannot move " + temporary + " to " + path, ec.message());
  }
  return Status::Ok();
}

}  // namespace kingdoms
