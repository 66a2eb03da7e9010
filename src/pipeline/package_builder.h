// Builds the application package (a zip file) from a build folder: every file under
// `<build>/AssetBundles/` goes to "assets/AssetBundles/...", every file of `streamingFolder` (when
// given) to "assets/...", every file of `resourcesFolder` (when given; object templates such as
// "UI/UILaunch.prefab") to "resources/...", and the named built-in resources to "resources/<name>":
// the build settings ("resources/BuildSettings") and the packaged version file ("resources/version").
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kingdoms {

struct PackageInputs {
  std::string buildFolder;
  std::string streamingFolder;                 // optional
  std::string resourcesFolder;                 // optional
  std::map<std::string, std::string> resources;  // built-in resource name -> content
  std::string outputPath;
};

// False with `error` set when something cannot be read or written.
bool BuildPackage(const PackageInputs& inputs, std::string& error);

}  // namespace kingdoms
