/*
 * Loads texts, object templates and assets from the "resources/" folder of one package set for the
 * whole process. Templates and assets are decoded on first use and owned by two maps in a shared
 * State, and callers get borrowed pointers; texts are read anew each time. SetPackage replaces the
 * package and empties both maps, so it has to come before any load that should succeed.
 */
#include "platform/package/builtin_resources.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/assets/font.h"
#include "platform/assets/object_template.h"
#include "platform/assets/texture_2d.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

struct State {
  std::shared_ptr<const AppPackage> package;
  std::map<std::string, std::unique_ptr<ObjectTemplate>, std::less<>> templates;
  std::map<std::string, std::unique_ptr<Object>, std::less<>> assets;
};

State& Resources() {
  static State state;
  return state;
}

}  // namespace

void BuiltinResources::SetPackage(std::shared_ptr<const AppPackage> package) {
  Resources().package = std::move(package);
  // Clearing destroys the cached objects, so pointers handed out earlier by LoadTemplate and
  // ResolveAsset dangle from here on.
  Resources().templates.clear();
  Resources().assets.clear();
}

const std::shared_ptr<const AppPackage>& BuiltinResources::Package() { return Resources().package; }

std::optional<std::string> BuiltinResources::LoadText(const std::string& name) {
  const auto& package = Resources().package;
  if (!package) return std::nullopt;
  auto bytes = package->Read("resources/" + name);
  if (!bytes.ok()) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

ObjectTemplate* BuiltinResources::LoadTemplate(const std::string& name) {
  State& state = Resources();
  if (const auto it = state.templates.find(name); it != state.templates.end()) return it->second.get();
  if (!state.package) return nullptr;
  auto bytes = state.package->Read("resources/" + name + ".prefab");
  // A missing entry returns null without a log line; only a template that fails to decode is
  // logged. Neither failure is cached, so the next call reads the package again.
  if (!bytes.ok()) return nullptr;
  auto decoded = ObjectTemplate::Decode(name, SharedBytes::FromVector(std::move(*bytes)), ComponentRegistry::Default());
  if (!decoded.ok()) {
    PlatformLog::Write(LogType::Error, "The built-in template " + name + " is not valid: " + decoded.error());
    return nullptr;
  }
  // The pointer is taken before ownership moves into the map. It stays valid because the move
  // passes on the unique_ptr, not the object.
  ObjectTemplate* result = decoded->get();
  state.templates.emplace(name, std::move(decoded).value());
  return result;
}

Object* BuiltinResources::ResolveAsset(const std::string& reference) {
  if (!reference.starts_with(kAssetPrefix)) return nullptr;
  State& state = Resources();
  if (const auto it = state.assets.find(reference); it != state.assets.end()) return it->second.get();
  if (!state.package) return nullptr;
  // "builtin:ui/logo.png" gives the name "ui/logo.png", read from "resources/ui/logo.png".
  const std::string name = reference.substr(std::string_view(kAssetPrefix).size());
  auto bytes = state.package->Read("resources/" + name);
  if (!bytes.ok()) {
    PlatformLog::Write(LogType::Error, "The built-in asset " + name + " is missing: " + bytes.error());
    return nullptr;
  }
  // Only this copy is lowered, so "A.PNG" counts as a picture while the entry lookup above keeps
  // its exact case.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string error;
  std::unique_ptr<Object> asset;
  if (lower.ends_with(".ttf") || lower.ends_with(".ttc") || lower.ends_with(".otf")) {
    asset = Font::Decode(name, SharedBytes::FromVector(std::move(*bytes)), error);
  } else if (lower.ends_with(".png") || lower.ends_with(".jpg") || lower.ends_with(".jpeg")) {
    Result<std::unique_ptr<Texture2D>> picture = Texture2D::Decode(name, *bytes);
    if (picture.ok()) {
      asset = std::move(picture).value();
    } else {
      error = picture.error();
    }
  } else {
    error = "not a font or a picture";
  }
  // Each branch above leaves either an asset or a reason in error, so this one check covers failed
  // decodes and unknown extensions alike.
  if (!asset) {
    PlatformLog::Write(LogType::Error, "The built-in asset " + name + " cannot be read: " + error);
    return nullptr;
  }
  Object* result = asset.get();
  state.assets.emplace(reference, std::move(asset));
  return result;
}

}  // namespace kingdoms
