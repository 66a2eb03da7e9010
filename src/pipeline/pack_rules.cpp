#include "pipeline/pack_rules.h"

#include <sstream>

namespace kingdoms {
namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Content paths stay inside the content root.
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

PackRulesResult ParsePackRules(std::string_view text) {
  PackRulesResult result;
  int number = 0;
  while (true) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (!words.empty()) {
      const std::string where = "line " + std::to_string(number) + ": ";
      PackRule rule;
      rule.line = number;
      if (words[0] == "folder") {
        rule.kind = PackRule::Kind::Folder;
      } else if (words[0] == "each") {
        rule.kind = PackRule::Kind::Each;
      } else if (words[0] == "file") {
        rule.kind = PackRule::Kind::File;
      } else {
        result.errors.push_back(where + "unknown kind '" + words[0] + "' (folder, each or file)");
        continue;
      }
      if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && words[2] != "resident")) {
        result.errors.push_back(where + "expected '<kind> <path> [resident]'");
        continue;
      }
      rule.path = words[1];
      while (rule.path.size() > 1 && rule.path.back() == '/') rule.path.pop_back();
      if (!IsSafeRelativePath(rule.path)) {
        result.errors.push_back(where + "the path must stay inside the content folder: " + words[1]);
        continue;
      }
      rule.resident = words.size() == 3;
      result.rules.push_back(std::move(rule));
    }
    if (end == std::string_view::npos) break;
  }
  return result;
}

}  // namespace kingdoms
