// The rules file of a content folder: which folder or file goes into which bundle.
//
// One rule per line; "#" starts a comment; blank lines are ignored. A rule is
//   <kind> <path> [resident]
// with <path> relative to the content root (forward slashes, no "..", no leading "/") and <kind>:
//   folder  every file under the folder goes into one bundle named after the folder
//           ("Lua" -> lua.assetbundle);
//   each    every file under the folder gets a bundle of its own, named after the file
//           ("UI/Prefabs/Main.prefab" -> ui/prefabs/main_prefab.assetbundle);
//   file    one file, in a bundle named after it.
// "resident" puts the rule's bundles on the resident list. A file matched by two rules belongs to
// the first. Files under the content root that no rule names are not packed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

struct PackRule {
  enum class Kind { Folder, Each, File };
  Kind kind = Kind::Folder;
  std::string path;
  bool resident = false;
  int line = 0;
};

struct PackRulesResult {
  std::vector<PackRule> rules;
  std::vector<std::string> errors;  // "line N: ..." for every refused line
};

PackRulesResult ParsePackRules(std::string_view text);

}  // namespace kingdoms
