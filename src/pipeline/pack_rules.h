// The rules file of a content folder: which folder or file goes into which bundle, and which
// files stay out.
//
// One rule per line; "#" starts a comment (outside quotes); blank lines are ignored; a UTF-8 byte
// order mark at the start is skipped. A rule is
//   <kind> <path> [resident]
// with <path> relative to the content root (forward slashes, no "..", no leading "/", no control
// characters), written in
// double quotes when it holds blanks or "#" (file "Sound/bgm 1.ogg"; inside quotes a backslash
// makes the next quote or backslash part of the path), and <kind>:
//   folder  every file under the folder goes into one bundle named after the folder
//           ("Lua" -> lua.assetbundle);
//   each    every file under the folder gets a bundle of its own, named after the file
//           ("UI/Prefabs/Main.prefab" -> ui/prefabs/main_prefab.assetbundle);
//   file    one file, in a bundle named after it.
// "resident" puts the rule's bundles on the resident list. A file matched by two rules belongs to
// the first. Files under the content root that no rule names are not packed.
//   exclude <pattern>
// leaves out every file or folder whose name (one path component) matches the shell pattern
// (`*`, `?`, `[...]`), in addition to the default exclusions of kDefaultExcludes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

// Names never packed: hidden files and folders (".git", ".env") and editor leftovers.
inline const std::vector<std::string> kDefaultExcludes = {".*", "*~", "*.swp", "*.swo", "#*#"};

struct PackRule {
  enum class Kind { Folder, Each, File };
  Kind kind = Kind::Folder;
  std::string path;
  bool resident = false;
  int line = 0;
};

struct PackRulesResult {
  std::vector<PackRule> rules;
  std::vector<std::string> excludes;  // patterns of the exclude rules, in file order
  std::vector<std::string> errors;    // "line N: ..." for every refused line
};

PackRulesResult ParsePackRules(std::string_view text);

// True when `name` (one path component) matches one of `patterns`.
bool NameMatchesAny(const std::string& name, const std::vector<std::string>& patterns);

}  // namespace kingdoms
