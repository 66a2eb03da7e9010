// The pack plan: which bundle each file of a content folder goes into, in which order, and what
// the asset map and the resident list say about it.
//
// A file's package path is its path under the content root; a Lua source "X.lua" is packed as the
// scrambled text asset "X.lua.bytes". Inside a bundle assets are ordered by package path (byte
// order), which is also the order of the bundle's lines in the asset map, so the same content
// always gives the same plan.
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

struct PackPlan {
  std::map<std::string, std::vector<PackedAsset>> bundles;  // bundle name -> assets in order
  std::vector<std::string> residentBundles;                 // in rule order, no repeats
  std::vector<std::string> errors;

  // "bundle,packagePath" lines, bundles in name order, each bundle's assets in its order.
  std::string AssetsMapText() const;
  // One bundle name per line.
  std::string ResidentListText() const;
};

PackPlan MakePackPlan(const std::string& contentRoot, const std::vector<PackRule>& rules);

}  // namespace kingdoms
