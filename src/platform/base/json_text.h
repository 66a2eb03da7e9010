// ParseJsonText: the one way to parse a JSON document that comes from outside the process (a
// file, a download, a peer, content).
//
// nlohmann json builds and destroys documents recursively, and so does every reader that walks
// the tree it returns; a document nested a few thousand levels deep overflows the stack. So the
// text is scanned first and a document nested deeper than `maxDepth` arrays and objects is
// refused with an error naming the byte where the limit was passed; only then is it parsed. A
// text that does not parse answers the parser's own error text.
//
// The scan counts brackets outside strings only and never allocates; a text the scan lets
// through may still fail to parse, and then the parser's error is the answer.
//
// Header only (nlohmann json is header only too); any thread; no state.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace kingdoms {

// Deep enough for every document the system writes (schemas with inline structures 64 levels
// deep, object templates), shallow enough for every reader's recursion.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Ok, or the error of the first bracket that opens level maxDepth + 1.
inline Status CheckJsonDepth(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) {
        return Status::Error("JSON nested deeper than " + std::to_string(maxDepth) + " levels (at byte " +
                             std::to_string(i) + ")");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return Status::Ok();
}

// The parsed document, or the depth error, or the parser's error text.
template <class Json = nlohmann::json>
Result<Json> ParseJsonText(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
  if (Status depth = CheckJsonDepth(text, maxDepth); !depth) return depth;
  try {
    return Json::parse(text);
  } catch (const typename Json::exception& error) {
    return Status::Error(error.what());
  }
}

// For readers that test is_discarded(): the document, or a discarded value when ParseJsonText
// fails.
template <class Json = nlohmann::json>
Json ParseJsonTextOrDiscarded(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
  Result<Json> parsed = ParseJsonText<Json>(text, maxDepth);
  return parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
}

}  // namespace kingdoms
