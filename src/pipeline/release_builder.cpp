/*
 * Adds one build to a release folder: a pack of what changed since the latest release, a kept copy
 * of the build, a fresh complete archive and the text files that announce them. AddRelease checks
 * its inputs first, and KnownReleases finds the previous version from the folder names under
 * builds/. That kept copy is what the next call compares against, so builds/ is the state that
 * links one release to the next. The text files are written last, after the archives they refer to
 * are in place.
 */
#include "pipeline/release_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/game_version.h"
#include "download/zip_helper.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string; AddRelease relies on this
// for updates.cfg at the first release.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes under a temporary name beside the file and renames it into place.
Status WriteTextAtomically(const fs::path& path, const std::string& text) {
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces an older file in one step.
  const fs::path temporary = path.string() + ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the test brings buffered write errors to light, and the end of the scope
    // closes the file before it is renamed.
    out.flush();
    if (!out) return Status::Error("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return Status::Error("cannot move " + temporary.string() + " into place: " + ec.message());
  return Status::Ok();
}

// The releases already in the folder, oldest first.
Result<std::vector<std::string>> KnownReleases(const fs::path& builds) {
  std::vector<std::string> versions;
  std::error_code ec;
  // No builds folder means no release yet, which is an empty list and not an error.
  if (!fs::is_directory(builds, ec)) return versions;
  for (const auto& entry : fs::directory_iterator(builds, ec)) {
    if (entry.is_directory()) versions.push_back(entry.path().filename().string());
  }
  for (const std::string& v : versions) {
    // Comparing a version with itself serves only to learn whether it can be read. One folder with
    // another kind of name stops the release, since it could not be placed in the order.
    if (!GameVersion::IsLess(v, v).ok()) return Status::Error("not a release version: " + (builds / v).string());
  }
  std::sort(versions.begin(), versions.end(),
            [](const std::string& a, const std::string& b) { return GameVersion::IsLess(a, b).value_or(false); });
  return versions;
}

// Three dots make four parts, and the self-comparison checks that the text is readable as a
// version: "1.0.6" has two dots and is refused.
bool IsFourPartVersion(const std::string& version) {
  return std::count(version.begin(), version.end(), '.') == 3 && GameVersion::IsLess(version, version).ok();
}

// The files of `folder`, as paths relative to it.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

Result<ReleaseOutcome> AddRelease(const ReleaseInputs& in) {
  if (!IsFourPartVersion(in.programVersion) || !IsFourPartVersion(in.resourceVersion)) {
    return Status::Error("versions must be four dotted numbers: " + in.programVersion + ", " + in.resourceVersion);
  }
  const fs::path source = fs::path(in.buildFolder) / "AssetBundles";
  std::error_code ec;
  if (!fs::is_regular_file(source / "AssetBundles", ec) || !fs::is_regular_file(source / "AssetBundles.sig", ec)) {
    return Status::Error(in.buildFolder + " is not a build: AssetBundles/AssetBundles and its signature are missing");
  }
  const fs::path release(in.releaseFolder);
  const fs::path res = release / "res";
  const fs::path builds = release / "builds";
  Result<std::vector<std::string>> known = KnownReleases(builds);
  if (!known.ok()) return known.status();
  ReleaseOutcome outcome;
  if (!known->empty()) {
    outcome.previousVersion = known->back();
    // The new version has to be strictly greater than the newest one present. An equal version is
    // refused, and so is a comparison that fails, because both come out as false.
    if (!GameVersion::IsLess(outcome.previousVersion, in.resourceVersion).value_or(false)) {
      return Status::Error("release " + in.resourceVersion + " is not newer than " + outcome.previousVersion);
    }
  }
  fs::create_directories(res, ec);
  if (ec) return Status::Error("cannot create " + res.string() + ": " + ec.message());

  // Read now, extended in memory and written at the end, so the file does not list a pack before
  // that pack exists.
  std::string updates = ReadFile(res / "updates.cfg");
  if (!outcome.previousVersion.empty()) {
    // The pack: every file of the new build that the previous one lacks or holds otherwise.
    const fs::path previous = builds / outcome.previousVersion / "AssetBundles";
    const std::string line = outcome.previousVersion + "-" + in.resourceVersion;
    const fs::path staging = release / (".staging-" + line);
    // Clears what an interrupted run may have left, which would otherwise end up in the pack.
    fs::remove_all(staging, ec);
    for (const fs::path& file : FilesBelow(source)) {
      // Compares contents, not times or sizes. The walk covers the new build only, so a file that
      // just the previous build holds puts nothing into the pack.
      if (fs::exists(previous / file) && ReadFile(previous / file) == ReadFile(source / file)) continue;
      fs::create_directories((staging / "AssetBundles" / file).parent_path(), ec);
      fs::copy_file(source / file, staging / "AssetBundles" / file, fs::copy_options::overwrite_existing, ec);
      // The copy overwrites the error code of the directory creation before it; a folder that
      // could not be made shows up as a failed copy.
      if (ec) return Status::Error("cannot stage " + file.string() + ": " + ec.message());
      ++outcome.changedFiles;
    }
    // With no changed file the loop creates nothing, and the archiver still needs a folder to
    // pack.
    fs::create_directories(staging / "AssetBundles", ec);
    fs::create_directories(res / line, ec);
    Status packed = ZipHelper::CompressFile((staging / "AssetBundles").string(), (res / line / "update.zip").string(),
                                            "", "", ZipHelper::CompressionLevelMax);
    // Removed before the result is looked at, so the staging folder goes away on failure as well.
    fs::remove_all(staging, ec);
    if (!packed.ok()) return Status::Error("cannot write the pack " + line + ": " + packed.Describe());
    // Without a closing newline in the existing text, the new line would be glued onto the last
    // one.
    if (!updates.empty() && !updates.ends_with('\n')) updates += '\n';
    updates += line + "\n";
  }

  // The kept build and the complete archive.
  const fs::path kept = builds / in.resourceVersion / "AssetBundles";
  // The copy below has no overwrite option and would fail on a file already there, so the folder
  // starts out empty.
  fs::remove_all(kept.parent_path(), ec);
  fs::create_directories(kept, ec);
  fs::copy(source, kept, fs::copy_options::recursive, ec);
  if (ec) return Status::Error("cannot keep the build in " + kept.string() + ": " + ec.message());
  const fs::path complete = res / "assetbundles.zip";
  // Built under another name, so the previous complete archive stays available until the new one
  // is finished.
  const fs::path completeWriting = res / "assetbundles.zip.writing";
  Status archived = ZipHelper::CompressFile(source.string(), completeWriting.string(), "", "",
                                            ZipHelper::CompressionLevelMax);
  if (!archived.ok()) return Status::Error("cannot write the complete archive: " + archived.Describe());
  fs::rename(completeWriting, complete, ec);
  if (ec) return Status::Error("cannot move the complete archive into place: " + ec.message());

  // Written in this order, so updates.cfg already lists the new pack when version.cfg starts to
  // name the new release.
  for (const auto& [path, text] : std::vector<std::pair<fs::path, std::string>>{
           {res / "updates.cfg", updates},
           {res / "version.cfg", "Program=" + in.programVersion + "\nResources=" + in.resourceVersion + "\n"},
           {release / "config.cfg", "stable_cdnres_path=" + in.stableResourceUrl + "\nbeta_cdnres_path=" +
                                        in.betaResourceUrl + "\ndev_cdnres_path=" + in.devResourceUrl +
                                        "\nislogEnabled=" + (in.logEnabled ? "true" : "false") + "\n"}}) {
    Status written = WriteTextAtomically(path, text);
    if (!written.ok()) return written;
  }
  return outcome;
}

}  // namespace kingdoms
