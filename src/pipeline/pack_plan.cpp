/*
 * Turns parsed pack rules and the files on disk into a plan that assigns files to bundles, without
 * reading any file's content. Each rule's target is resolved and checked, folder targets are
 * walked, and the files found go through one shared step that takes claims, checks names and
 * detects clashes. Earlier rules win, so rule order decides where a file lands. Problems are
 * collected as texts while planning goes on, so one run can report several, and a plan with errors
 * may still hold bundles.
 */
#include "pipeline/pack_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_utility.h"

namespace kingdoms {
namespace fs = std::filesystem;
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
size_t Utf8SequenceLength(std::string_view text) {
  // Byte 0 is read without a check, so the text must not be empty; both callers loop only while
  // bytes remain.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // For E4 B8 89 the code grows from 4 to 0x138 to 0x4E09.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, which one byte can hold, and is refused as overlong; ED A0 80 gives the
  // surrogate 0xD800.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// Why the client could not use `relative` as a package path, or empty.
std::string NameProblem(const std::string& relative) {
  if (!IsUtf8(relative)) return "the name is not UTF-8";
  if (relative.find_first_of(",\n\r") != std::string::npos) {
    return "the name holds a ',' or a line break, which the asset map cannot hold";
  }
  return {};
}

// Compares whole path components, so /a/bc is not inside /a/b, and a folder counts as inside
// itself. Nothing is resolved here: callers make both paths canonical first when links or ".."
// matter.
bool IsInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing "" of "a/b/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

struct Walk {
  fs::path root;       // canonical content root
  fs::path output;     // canonical output folder, empty when outside the root
  const PackPlanOptions& options;
  std::vector<std::string>& errors;
};

// Regular files under `folder` as paths relative to the root, sorted. Links are not followed; a
// link that resolves outside the content folder is an error.
std::vector<std::string> FilesUnder(const Walk& walk, const fs::path& folder, const std::string& where) {
  std::vector<std::string> files;
  std::error_code error;
  // An error ends the loop and is reported once after it, with the files found so far still
  // returned.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    const std::string relative = path.lexically_relative(walk.root).generic_string();
    // Tested before the link check, so an excluded link is no error. Without disabling recursion
    // the contents of an excluded folder would still be listed.
    if (NameMatchesAny(path.filename().string(), walk.options.excludes) ||
        (!walk.output.empty() && IsInside(path, walk.output))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(error)) {
      it.disable_recursion_pending();
      const fs::path target = fs::weakly_canonical(path, error);
      if (error || !IsInside(target, walk.root)) {
        walk.errors.push_back(where + "the link " + PrintableName(relative) + " resolves outside the content folder");
      }
      error.clear();
      continue;
    }
    if (it->is_regular_file(error)) files.push_back(relative);
  }
  if (error) walk.errors.push_back(where + "cannot list " + PrintableName(folder.string()) + ": " + error.message());
  // Directory order is unspecified; sorting keeps clash messages and the order of resident bundles
  // the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// Only a path longer than four bytes that ends in lower-case ".lua" is a script:
// Lua/Common/Main.lua becomes Lua/Common/Main.lua.bytes, while sourcePath keeps the real file
// name.
PackedAsset AssetFor(const fs::path& root, const std::string& relative) {
  const bool isScript = relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".lua") == 0;
  return {isScript ? relative + ".bytes" : relative, (root / relative).string(), isScript};
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    const size_t length = Utf8SequenceLength(name);
    const auto lead = static_cast<unsigned char>(name[0]);
    // A tab becomes \x09. After a bad byte only that byte is skipped, so valid text behind it
    // stays readable.
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", lead);
      out += escaped;
      name.remove_prefix(1);
    } else {
      out.append(name.substr(0, length));
      name.remove_prefix(length);
    }
  }
  return out;
}

PackPlan MakePackPlan(const std::string& contentRoot, const std::vector<PackRule>& rules,
                      const PackPlanOptions& options) {
  PackPlan plan;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::absolute(contentRoot, error), error);
  fs::path output;
  if (!options.outputFolder.empty()) {
    output = fs::weakly_canonical(fs::absolute(options.outputFolder, error), error);
    if (!IsInside(output, root)) output.clear();
  }
  const Walk walk{root, output, options, plan.errors};

  // What named each bundle and which file holds each package path, to name both sides of a clash.
  std::map<std::string, std::string> bundleSource = {
      {*AssetBundleUtility::AssetBundlePathToAssetBundleName(AssetBundleConfig::AssetsPathMapFileName),
       "the generated asset map"},
      {*AssetBundleUtility::AssetBundlePathToAssetBundleName(AssetBundleConfig::ResidentListFileName),
       "the generated resident list"}};
  std::map<std::string, std::string> pathSource = {{AssetBundleConfig::AssetsPathMapFileName, "the generated asset map"},
                                                   {AssetBundleConfig::ResidentListFileName, "the generated resident list"}};
  std::set<std::string> claimed;
  std::set<std::string> resident;
  // Gives one file to the bundle that the second argument names. The claim comes first, so a file
  // refused here is not tried again by a later rule and is reported once.
  auto add = [&](const std::string& where, const std::string& named, const std::string& relative, bool isResident) {
    if (!claimed.insert(relative).second) return;
    if (const std::string problem = NameProblem(relative); !problem.empty()) {
      plan.errors.push_back(where + PrintableName(relative) + ": " + problem);
      return;
    }
    const std::string bundle = *AssetBundleUtility::AssetBundlePathToAssetBundleName(named);
    const auto [source, fresh] = bundleSource.emplace(bundle, named);
    // A folder rule passes the same name for each of its files, so a known bundle is a clash only
    // when another name made it.
    if (!fresh && source->second != named) {
      plan.errors.push_back(where + PrintableName(named) + " and " + PrintableName(source->second) +
                            " would both be the bundle " + bundle);
      return;
    }
    PackedAsset asset = AssetFor(root, relative);
    const auto [holder, unique] = pathSource.emplace(asset.packagePath, relative);
    if (!unique) {
      plan.errors.push_back(where + relative + " and " + holder->second + " would both be the asset " +
                            asset.packagePath);
      return;
    }
    plan.bundles[bundle].push_back(std::move(asset));
    if (isResident && resident.insert(bundle).second) plan.residentBundles.push_back(bundle);
  };

  for (const PackRule& rule : rules) {
    const std::string where = "line " + std::to_string(rule.line) + ": ";
    const fs::path target = root / rule.path;
    // Resolving follows links, so a rule path that leaves the root through a link is caught here.
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (error || !IsInside(resolved, root)) {
      plan.errors.push_back(where + rule.path + " resolves outside the content folder");
      error.clear();
      continue;
    }
    const bool isFile = fs::is_regular_file(resolved, error);
    const bool isFolder = fs::is_directory(resolved, error);
    if (rule.kind == PackRule::Kind::File ? !isFile : !isFolder) {
      plan.errors.push_back(where + (rule.kind == PackRule::Kind::File ? "no file " : "no folder ") + rule.path);
      continue;
    }
    if (rule.kind == PackRule::Kind::File) {
      add(where, rule.path, rule.path, rule.resident);
      continue;
    }
    const auto files = FilesUnder(walk, target, where);
    if (files.empty()) plan.errors.push_back(where + "the folder holds no files: " + rule.path);
    for (const std::string& relative : files) {
      // A Folder rule names one bundle for all its files, an Each rule one bundle per file.
      add(where, rule.kind == PackRule::Kind::Folder ? rule.path : relative, relative, rule.resident);
    }
  }
  // The added ".bytes" can change the order the walk gave: a.lua sorts before a.lua.a, but
  // a.lua.bytes sorts after it.
  for (auto& [bundle, assets] : plan.bundles) {
    std::sort(assets.begin(), assets.end(),
              [](const PackedAsset& a, const PackedAsset& b) { return a.packagePath < b.packagePath; });
  }
  return plan;
}

std::string PackPlan::AssetsMapText() const {
  std::string text;
  for (const auto& [bundle, assets] : bundles) {
    for (const PackedAsset& asset : assets) text.append(bundle).append(",").append(asset.packagePath).append("\n");
  }
  return text;
}

std::string PackPlan::ResidentListText() const {
  std::string text;
  // The line break goes between names, not after the last, so an empty list gives an empty text.
  for (size_t i = 0; i < residentBundles.size(); ++i) {
    if (i > 0) text += '\n';
    text += residentBundles[i];
  }
  return text;
}

}  // namespace kingdoms
