// The pack plan: which bundle each file of a content folder goes into, in which order, and what
// the asset map and the resident list say about it.
//
// A file's package path is its path under the content root; a Lua source "X.lua" is packed as the
// scrambled text asset "X.lua.bytes". Inside a bundle assets are ordered by package path (byte
// order), which is also the order of the bundle's lines in the asset map, so the same content
// always gives the same plan.
//
// The plan refuses, with the file named, what the client could not use or what would leave the
// content folder: names that are not UTF-8 or hold a ",", a line break or a carriage return (the
// asset map is "bundle,path" lines); two files of one package path (a ".lua" beside its
// ".lua.bytes"); two rule paths or files whose bundle names collide (they differ only by blanks,
// dots or case); names of the generated map and resident list; rule targets and links that
// resolve outside the content folder. Files and folders whose names match the exclusions, and the
// output folder when it lies inside the content folder, are left out of folder walks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pipeline/pack_rules.h"

namespace kingdoms {

struct PackedAsset {
  std::string packagePath;  // the asset's name in the asset map
  std::string sourcePath;   // the file it is made from
  bool isScript = false;    // a Lua source, scrambled when packed
};

struct PackPlanOptions {
  std::vector<std::string> excludes = kDefaultExcludes;  // name patterns left out of folder walks
  std::string outputFolder;                              // left out when inside the content folder
};

struct PackPlan {
  std::map<std::string, std::vector<PackedAsset>> bundles;  // bundle name -> assets in order
  std::vector<std::string> residentBundles;                 // in rule order, no repeats
  std::vector<std::string> errors;

  // "bundle,packagePath" lines, bundles in name order, each bundle's assets in its order.
  std::string AssetsMapText() const;
  // One bundle name per line.
  std::string ResidentListText() const;
};

PackPlan MakePackPlan(const std::string& contentRoot, const std::vector<PackRule>& rules,
                      const PackPlanOptions& options = {});

// A name as an error line shows it: bytes that are not UTF-8 and control characters as \xNN.
std::string PrintableName(std::string_view name);

}  // namespace kingdoms
