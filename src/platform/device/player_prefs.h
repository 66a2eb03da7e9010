// The preference store: small values kept by key across runs of the application.
//
// A key holds one value of one type: a string, a 32-bit integer or a float. Reading a key with
// another type's getter gives that getter's default, as does reading a missing key. Setting a key
// replaces its value and its type.
//
// The store lives in memory and is read lazily from "prefs.json" in the persistent data folder on
// the first access. Changes reach the disk only through Save(), which replaces the file
// atomically (a temporary file in the same folder, then a rename), so a crash leaves either the
// old or the new file, never a torn one. A file that cannot be read as a store loads as an empty
// store, with one error line through the platform log.
//
// Values that the file could not give back are refused with an error line and leave the store
// unchanged: floats that are not finite, and keys or strings that are not valid UTF-8.
//
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>

namespace kingdoms {

class PlayerPrefs {
 public:
  static constexpr std::string_view kFileName = "prefs.json";

  static void SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetInt(const std::string& key, int value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetFloat(const std::string& key, float value);
  static float GetFloat(const std::string& key, float defaultValue = 0);

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes the store to the persistent data folder (creating the folder when needed). Returns
  // false, with an error line, when the file could not be written; the old file is then intact.
  static bool Save();

  // Forgets the in-memory store, unsaved changes included; the next access reads the file again,
  // as a new run of the application would.
  static void ReloadForTests();
};

}  // namespace kingdoms
