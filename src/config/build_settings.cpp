/*
 * Converts build settings between JSON text and the struct, and holds the one instance the running
 * build uses. Parse starts from the defaults, overwrites the members it finds and collects every
 * type or range error before giving up, so one run reports them all. UnknownMembers is a separate
 * check, because Parse ignores names it does not know.
 */
#include "config/build_settings.h"

#include <nlohmann/json.hpp>

#include "platform/base/json_text.h"

#include <algorithm>
#include <iterator>

namespace kingdoms {
namespace {

using Json = nlohmann::ordered_json;

// An absent member leaves `out` at its default and is no error; a wrong type adds an error and
// also leaves `out` alone.
void ReadString(const Json& json, const char* name, std::string& out, std::vector<std::string>& errors) {
  const auto it = json.find(name);
  if (it == json.end()) return;
  if (!it->is_string()) {
    errors.push_back(std::string(name) + " must be a string");
    return;
  }
  out = it->get<std::string>();
}

}  // namespace

std::optional<BuildSettings> BuildSettings::Parse(std::string_view text, std::vector<std::string>& errors) {
  const Json json = ParseJsonTextOrDiscarded<Json>(text);
  if (json.is_discarded() || !json.is_object()) {
    errors.push_back("build settings are not a JSON object");
    return std::nullopt;
  }
  BuildSettings settings;
  // The caller's list may already hold errors from elsewhere, so only growth beyond this size
  // counts as a failure of this parse.
  const size_t before = errors.size();
  ReadString(json, "defaultStartupUrl", settings.defaultStartupUrl, errors);
  ReadString(json, "defaultLoginServer", settings.defaultLoginServer, errors);
  ReadString(json, "extensionArchivePassword", settings.extensionArchivePassword, errors);
  ReadString(json, "contentPublicKey", settings.contentPublicKey, errors);
  if (const auto it = json.find("scriptKey"); it != json.end()) {
    // The type test must come first, because reading a string member as a number would throw. 0
    // and 255 pass, while 256, -1 and 5.0 are refused.
    if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 255) {
      errors.push_back("scriptKey must be an integer from 0 to 255");
    } else {
      settings.scriptKey = it->get<int>();
    }
  }
  if (errors.size() != before) return std::nullopt;
  return settings;
}

std::vector<std::string> BuildSettings::UnknownMembers(std::string_view text) {
  // Must be kept in step with the members Parse reads, or a valid setting is reported as unknown.
  static const char* const kKnown[] = {"defaultStartupUrl", "defaultLoginServer", "scriptKey",
                                       "extensionArchivePassword", "contentPublicKey"};
  // The final false turns exceptions off, so malformed text yields a discarded value.
  const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
  std::vector<std::string> unknown;
  if (json.is_discarded() || !json.is_object()) return unknown;
  for (const auto& [name, value] : json.items()) {
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) unknown.push_back(name);
  }
  return unknown;
}

std::string BuildSettings::ToJson() const {
  // The ordered JSON type keeps members in the order they are assigned, so the written text has a
  // stable layout.
  Json json;
  json["defaultStartupUrl"] = defaultStartupUrl;
  json["defaultLoginServer"] = defaultLoginServer;
  json["scriptKey"] = scriptKey;
  json["extensionArchivePassword"] = extensionArchivePassword;
  json["contentPublicKey"] = contentPublicKey;
  return json.dump(2) + "\n";
}

BuildSettings& BuildSettings::Current() {
  // Created with the defaults on first use; callers share this object through the reference, so an
  // assignment is seen by all of them.
  static BuildSettings settings;
  return settings;
}

}  // namespace kingdoms
