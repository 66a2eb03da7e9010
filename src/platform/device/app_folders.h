// The application's well-known folders.
//
// persistentDataPath: where downloaded content, the local version file, preferences and log
//   files live. Defaults to $XDG_DATA_HOME/kingdoms/<product> (or ~/.local/share/kingdoms/<product>;
//   see DefaultPersistentDataPath).
// streamingAssetsPath: the streaming assets inside the application package, as an address the
//   web request and the package reader understand (set by the host once the package is open).
// dataPath: the application's data folder (the "Assets" root of asset paths in the editor).
// packagePath: the installed application package file (empty when the host runs without one);
//   "jar:file://" + packagePath + "!/assets/..." addresses its streaming assets.
//
// Hosts set the folders once at start-up (every program takes --data-dir); tests point them at
// temporary folders. Main thread only.
#pragma once

#include <string>

namespace kingdoms {

class AppFolders {
 public:
  static const std::string& PersistentDataPath();
  static const std::string& StreamingAssetsPath();
  static const std::string& DataPath();
  static const std::string& PackagePath();

  static void SetPersistentDataPath(std::string path);
  static void SetStreamingAssetsPath(std::string path);
  static void SetDataPath(std::string path);
  static void SetPackagePath(std::string path);

  // The default persistent folder for a product name: $XDG_DATA_HOME/kingdoms/<product> when
  // XDG_DATA_HOME is an absolute path, else <home>/.local/share/kingdoms/<product> with <home>
  // from HOME (when absolute) or the user database; empty when no home folder is known.
  static std::string DefaultPersistentDataPath(const std::string& product);
};

}  // namespace kingdoms
