/*
 * Turns the text of a rules file into rules, exclude patterns and error messages. ParsePackRules
 * cuts the text into lines, Words splits each line, and a path has to pass IsSafeRelativePath
 * before its rule is kept. A refused line adds one error and parsing goes on, so one run reports
 * all of them and a result can hold rules and errors together. NameMatchesAny stands apart from
 * the parser and tests one name against shell patterns.
 */
#include "pipeline/pack_rules.h"

#include <fnmatch.h>

#include <algorithm>

namespace kingdoms {
namespace {

// The words of a rule line up to its comment; quoted words keep their blanks. Absent when a
// quote is not closed.
std::optional<std::vector<std::string>> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    // A quoted word ends at its closing quote even when no blank follows, so "a"b gives the two
    // words a and b. A quote in the middle of a bare word is an ordinary character.
    if (line[i] == '"') {
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        // Only a quote or a backslash can be escaped; before any other character the backslash
        // stays in the word.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word += line[++i];
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          word += line[i];
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && !blank(line[i]) && line[i] != '#') word += line[i++];
    }
    // An empty pair of quotes yields an empty word, so the parser has to refuse empty patterns and
    // paths itself.
    words.push_back(std::move(word));
  }
  return words;
}

// Content paths stay inside the content root.
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  // The system cuts a path at a NUL byte, which would name another file than the rule says.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
  // Whole components are compared: "a/../b" fails at its second part and "a//b" at the empty one,
  // while "..a" is an ordinary name.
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

bool NameMatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    // With no flags set, "*" and "?" also match a leading dot. A result other than 0, be it a
    // mismatch or an error, counts as no match.
    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

PackRulesResult ParsePackRules(std::string_view text) {
  PackRulesResult result;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (true) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::string where = "line " + std::to_string(number) + ": ";
    const auto words = Words(line);
    if (!words) {
      result.errors.push_back(where + "a quote is not closed");
    } else if (!words->empty()) {
      const std::string& kind = (*words)[0];
      PackRule rule;
      rule.line = number;
      if (kind == "exclude") {
        if (words->size() != 2 || (*words)[1].empty() || (*words)[1].find('/') != std::string::npos) {
          result.errors.push_back(where + "expected 'exclude <name pattern>' (a pattern for one name, no '/')");
        } else {
          result.excludes.push_back((*words)[1]);
        }
      } else if (kind != "folder" && kind != "each" && kind != "file") {
        result.errors.push_back(where + "unknown kind '" + kind + "' (folder, each, file or exclude)");
      } else if (words->size() < 2 || words->size() > 3 || (words->size() == 3 && (*words)[2] != "resident")) {
        result.errors.push_back(where + "expected '<kind> <path> [resident]'");
      } else {
        rule.kind = kind == "folder" ? PackRule::Kind::Folder
                    : kind == "each" ? PackRule::Kind::Each
                                     : PackRule::Kind::File;
        rule.path = (*words)[1];
        while (rule.path.size() > 1 && rule.path.back() == '/') rule.path.pop_back();
        // Trailing slashes are gone by now: "Lua//" has become "Lua", while "/" keeps its single
        // character and is refused here.
        if (!IsSafeRelativePath(rule.path)) {
          result.errors.push_back(where + "the path must stay inside the content folder: " + (*words)[1]);
        } else {
          rule.resident = words->size() == 3;
          result.rules.push_back(std::move(rule));
        }
      }
    }
    // Tested at the bottom so that a last line without a newline is still parsed. Text that ends
    // in a newline gives one more, empty line, which adds nothing.
    if (end == std::string_view::npos) break;
  }
  return result;
}

}  // namespace kingdoms
