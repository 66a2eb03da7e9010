// BuiltinResources: the resources built into the application package, loaded by name.
//
// A resource named N is the package entry "resources/N" (text resources such as "version" and
// "BuildSettings") or, for an object template, "resources/N.prefab" ("UI/UILaunch"). The host
// sets the package once at start; without one every load answers absent.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/package/app_package.h"

namespace kingdoms {

class Object;
class ObjectTemplate;

class BuiltinResources {
 public:
  static void SetPackage(std::shared_ptr<const AppPackage> package);
  static const std::shared_ptr<const AppPackage>& Package();

  // The text of "resources/<name>", or absent.
  static std::optional<std::string> LoadText(const std::string& name);
  // The template "resources/<name>.prefab", read once and kept; absent (logged) when missing or
  // not a valid template.
  static ObjectTemplate* LoadTemplate(const std::string& name);

  // Templates refer to built-in assets as "builtin:<name>" (a font or a picture that the launch
  // screen needs before any bundle is open): the asset "resources/<name>", decoded by its
  // extension (.ttf, .ttc, .otf: a font; .png, .jpg: a picture), read once and kept. nullptr for
  // other references and for assets that are missing or do not decode (logged).
  static constexpr const char* kAssetPrefix = "builtin:";
  static Object* ResolveAsset(const std::string& reference);
};

}  // namespace kingdoms
