// BuildSettings: what a build carries in its package (the built-in resource "BuildSettings"),
// written by the content pipeline and read by the client at start.
//
// JSON object with the members below; missing members keep their defaults, members of the wrong
// type are errors. The script key scrambles the Lua scripts (a byte XOR, so the same key
// descrambles); the content public key (PEM) checks the signature of downloaded manifests.
//
// Thread-safety: Current() belongs to the main thread; parsing is pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kingdoms {

struct BuildSettings {
  static constexpr const char* kResourceName = "BuildSettings";

  std::string defaultStartupUrl = "http://127.0.0.1:8080";
  std::string defaultLoginServer = "127.0.0.1:9000";
  int scriptKey = 0x5A;
  std::string extensionArchivePassword = "tirapolk5826";
  std::string contentPublicKey;

  // Absent when the text is not a JSON object or a member is invalid; `errors` says why.
  static std::optional<BuildSettings> Parse(std::string_view json, std::vector<std::string>& errors);
  // The members of a settings object that no setting reads (misspellings, members of other
  // files), in document order; empty when the text is not a JSON object.
  static std::vector<std::string> UnknownMembers(std::string_view json);
  std::string ToJson() const;

  // The settings of the running build (defaults until the host sets them).
  static BuildSettings& Current();
};

}  // namespace kingdoms
