// Builds the application package (a zip file) from a build folder: every file under
// `<build>/AssetBundles/` goes to "assets/AssetBundles/...", every file of `streamingFolder` (when
// given) to "assets/...", every file of `resourcesFolder` (when given; object templates such as
// "UI/UILaunch.prefab") to "resources/...", and the named built-in resources to "resources/<name>":
// the build settings ("resources/BuildSettings") and the packaged version file ("resources/version").
//
// Before anything is written the build folder is checked: it holds the manifest bundle and its
// signature; with a public key given, the signature verifies with it; every bundle file is one
// the manifest lists, with the hash the manifest records, and every listed bundle is there. No
// two inputs may give the same entry (a streaming or resource file must not shadow a generated
// one). The package is written beside `outputPath` and moved into place when complete.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

struct PackageInputs {
  std::string buildFolder;
  std::string streamingFolder;                   // optional
  std::string resourcesFolder;                   // optional
  std::map<std::string, std::string> resources;  // built-in resource name -> content
  std::string publicKeyPem;                      // optional: the key the build must verify with
  std::string outputPath;
};

Status BuildPackage(const PackageInputs& inputs);

}  // namespace kingdoms
