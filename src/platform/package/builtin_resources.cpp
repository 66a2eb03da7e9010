#include "platform/package/builtin_resources.h"

#include <map>

#include "platform/assets/object_template.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

struct State {
  std::shared_ptr<const AppPackage> package;
  std::map<std::string, std::unique_ptr<ObjectTemplate>, std::less<>> templates;
};

State& Resources() {
  static State state;
  return state;
}

}  // namespace

void BuiltinResources::SetPackage(std::shared_ptr<const AppPackage> package) {
  Resources().package = std::move(package);
  Resources().templates.clear();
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
  if (!bytes.ok()) return nullptr;
  std::string error;
  auto decoded = ObjectTemplate::Decode(name, SharedBytes::FromVector(std::move(*bytes)), ComponentRegistry::Default(), error);
  if (!decoded) {
    PlatformLog::Write(LogType::Error, "The built-in template " + name + " is not valid: " + error);
    return nullptr;
  }
  ObjectTemplate* result = decoded.get();
  state.templates.emplace(name, std::move(decoded));
  return result;
}

}  // namespace kingdoms
