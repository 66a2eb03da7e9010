/*
 * Keeps typed values in one in-memory map and converts the map to and from JSON. Access goes
 * through Store(), which loads the file on first use and either takes it whole or leaves the map
 * empty. The setters check keys and values before they touch the map, so what Save encodes can be
 * parsed back.
 */
#include "platform/device/player_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "platform/device/app_folders.h"
#include "platform/device/atomic_file.h"
#include "platform/device/platform_log.h"
#include "platform/device/read_file.h"

// File format: one JSON object, a member per key. The member's JSON type gives the value's type:
// a string, an integer (32-bit range) or a number with a fraction or exponent (a float). The
// encoder always writes floats with a fraction or an exponent ("1.0"), so types survive a round
// trip. Anything else makes the file unreadable as a whole.

namespace kingdoms {
namespace {

using json = nlohmann::json;
using Value = std::variant<std::string, int, float>;
using Values = std::map<std::string, Value>;

// The flag tells a store that is empty from one that has not been read yet.
struct PrefsState {
  bool loaded = false;
  Values values;
};

PrefsState& State() {
  static PrefsState state;
  return state;
}

void LogError(const std::string& message) { PlatformLog::Write(LogType::Error, "PlayerPrefs: " + message); }

std::string PrefsPath() {
  return AppFolders::PersistentDataPath() + "/" + std::string(PlayerPrefs::kFileName);
}

std::optional<Value> ValueFromJson(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Must come before the signed case, because is_number_integer is also true for unsigned numbers.
  // Read as a signed 64-bit value, 18446744073709551615 would become -1 and pass the range check
  // there.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < INT_MIN || i > INT_MAX) return std::nullopt;
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    const auto d = v.get<double>();
    // The range is checked on the double, before narrowing: 1e39 is a finite double but lies above
    // FLT_MAX, about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return std::nullopt;
    return static_cast<float>(d);
  }
  return std::nullopt;
}

std::optional<Values> ParseStore(const std::string& text) {
  // With exceptions off, malformed or empty text gives a discarded value, which the next line
  // turns into no result.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  Values values;
  for (const auto& [key, member] : doc.items()) {
    std::optional<Value> value = ValueFromJson(member);
    if (!value) return std::nullopt;
    values.emplace(key, std::move(*value));
  }
  return values;
}

std::string EncodeStore(const Values& values) {
  json doc = json::object();
  for (const auto& [key, value] : values) {
    // The variant's active type picks the JSON type: the int 3 is written as 3 and the float 3 as
    // 3.0, which ValueFromJson tells apart.
    std::visit([&, &k = key](const auto& v) { doc[k] = v; }, value);
  }
  return doc.dump(1, '\t') + "\n";
}

void Load(PrefsState& state) {
  // Set before the read, so a missing or bad file is tried once and its error is not logged again
  // on each access.
  state.loaded = true;
  state.values.clear();
  const std::string path = PrefsPath();
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    // Taken at once, since later library calls may change errno.
    const int error = errno;
    if (error == ENOENT) return;  // a first run
    LogError("cannot read " + path + " (" + std::strerror(error) + "); starting with an empty store");
    return;
  }
  std::optional<Values> values = ParseStore(*text);
  if (!values) {
    LogError("the file " + path + " is not a preference store; starting with an empty store");
    return;
  }
  state.values = std::move(*values);
}

Values& Store() {
  PrefsState& state = State();
  if (!state.loaded) Load(state);
  return state.values;
}

// The encoder refuses text that is not UTF-8; asking it is the one test that matches Save.
bool IsUtf8(const std::string& text) {
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

bool CheckKey(const std::string& key) {
  if (IsUtf8(key)) return true;
  LogError("refused a key that is not UTF-8 text");
  return false;
}

// Finds the key without inserting it. get_if gives null when the stored type is not T, so an int 3
// read as a float gives the default, not 3.0.
template <typename T>
T Get(const std::string& key, T defaultValue) {
  const Values& values = Store();
  const auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  const T* value = std::get_if<T>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

}  // namespace

void PlayerPrefs::SetString(const std::string& key, const std::string& value) {
  // The key is checked first, so the message below can quote it as valid text.
  if (!CheckKey(key)) return;
  if (!IsUtf8(value)) {
    LogError("refused a value for \"" + key + "\" that is not UTF-8 text");
    return;
  }
  Store()[key] = value;
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return Get<std::string>(key, defaultValue);
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
  if (CheckKey(key)) Store()[key] = value;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Get<int>(key, defaultValue); }

void PlayerPrefs::SetFloat(const std::string& key, float value) {
  if (!CheckKey(key)) return;
  if (!std::isfinite(value)) {
    LogError("refused a float for \"" + key + "\" that is not finite");
    return;
  }
  Store()[key] = value;
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
  return Get<float>(key, defaultValue);
}

bool PlayerPrefs::HasKey(const std::string& key) { return Store().contains(key); }

void PlayerPrefs::DeleteKey(const std::string& key) { Store().erase(key); }

// Store() loads first and so sets the loaded flag; clearing an unread map would let the next
// access bring the file's values back.
void PlayerPrefs::DeleteAll() { Store().clear(); }

bool PlayerPrefs::Save() {
  const std::string folder = AppFolders::PersistentDataPath();
  const std::string path = PrefsPath();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The test is on ec because create_directories also returns false when the folder already
  // exists, which is no error.
  if (ec) {
    LogError("cannot create the folder " + folder + ": " + ec.message());
    return false;
  }
  // Store() reads the file here if nothing has used the store yet, so an early Save writes the
  // values of a readable file back instead of an empty object.
  if (const Status written = ReplaceFileAtomically(path, EncodeStore(Store())); !written.ok()) {
    LogError("cannot replace " + path + ": " + written.message());
    return false;
  }
  return true;
}

void PlayerPrefs::ReloadForTests() {
  PrefsState& state = State();
  state.loaded = false;
  state.values.clear();
}

}  // namespace kingdoms
