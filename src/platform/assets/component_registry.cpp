/*
 * Reads typed values from a component's JSON fields, resolves asset references to objects, and
 * keeps the table from type name to compiler. Read runs the compiler on the fields once and
 * returns a builder, which later adds the component to an object with the help of an
 * InstantiateContext. The getters go through Raw and answer absent instead of failing, which
 * leaves defaults to the field reader.
 */
#include "platform/assets/component_registry.h"

#include <algorithm>
#include <cfloat>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// JSON numbers beyond the float range saturate instead of overflowing the conversion.
float ToFloat(double value) {
  return static_cast<float>(std::clamp(value, double{-FLT_MAX}, double{FLT_MAX}));
}

template <int N>
std::optional<glm::vec<N, float>> ReadVector(const nlohmann::ordered_json* value) {
  // Accepts the null that Raw returns for a missing key. The result is all or nothing: [1, 2] read
  // as a Vec3 is absent, and so is an array with one element that is not a number.
  if (value == nullptr || !value->is_array() || value->size() != N) return std::nullopt;
  glm::vec<N, float> v;
  for (int i = 0; i < N; ++i) {
    if (!(*value)[static_cast<std::size_t>(i)].is_number()) return std::nullopt;
    v[i] = ToFloat((*value)[static_cast<std::size_t>(i)].get<double>());
  }
  return v;
}

}  // namespace

const nlohmann::ordered_json* TemplateFields::Raw(std::string_view key) const {
  // Fields that are not a JSON object act as if they were empty.
  if (!fields_.is_object()) return nullptr;
  auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : &*it;
}

// True also for a JSON null or a value of an unexpected type, where the typed getters answer
// absent.
bool TemplateFields::Has(std::string_view key) const { return Raw(key) != nullptr; }

std::optional<double> TemplateFields::Number(std::string_view key) const {
  const auto* v = Raw(key);
  return v && v->is_number() ? std::optional<double>(v->get<double>()) : std::nullopt;
}

std::optional<bool> TemplateFields::Bool(std::string_view key) const {
  const auto* v = Raw(key);
  return v && v->is_boolean() ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<std::string> TemplateFields::String(std::string_view key) const {
  const auto* v = Raw(key);
  return v && v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

std::optional<Vector2> TemplateFields::Vec2(std::string_view key) const { return ReadVector<2>(Raw(key)); }
std::optional<Vector3> TemplateFields::Vec3(std::string_view key) const { return ReadVector<3>(Raw(key)); }
std::optional<Vector4> TemplateFields::Vec4(std::string_view key) const { return ReadVector<4>(Raw(key)); }

// {"$asset": "Font/main.ttf"} gives that path, while a plain string is absent. The type comes from
// the caller, not from the JSON.
std::optional<AssetReference> TemplateFields::Asset(std::string_view key, std::string type) const {
  const auto* v = Raw(key);
  if (v == nullptr || !v->is_object()) return std::nullopt;
  auto path = v->find("$asset");
  if (path == v->end() || !path->is_string()) return std::nullopt;
  return AssetReference{path->get<std::string>(), std::move(type)};
}

Object* InstantiateContext::Resolve(const AssetReference& reference) const {
  // Both the pointer and the function it points to may be empty, and calling an empty
  // std::function throws.
  Object* object = resolver_ && *resolver_ ? (*resolver_)(reference.path, reference.type) : nullptr;
  if (object == nullptr) {
    PlatformLog::Write(LogType::Error,
                       "ObjectTemplate: asset '" + reference.path + "' (" + reference.type + ") cannot be resolved");
  }
  return object;
}

ComponentRegistry& ComponentRegistry::Default() {
  // Created on the first call, so it is also usable while other static objects are being
  // initialized.
  static auto* registry = new ComponentRegistry();  // lives to the end of the process
  return *registry;
}

void ComponentRegistry::Register(std::string typeName, Compiler compiler) {
  compilers_[std::move(typeName)] = std::move(compiler);
}

// Builders that Read has already returned own their applier and keep working.
void ComponentRegistry::Unregister(std::string_view typeName) { compilers_.erase(std::string(typeName)); }

std::optional<ComponentRegistry::Builder> ComponentRegistry::Read(std::string_view typeName,
                                                                  const TemplateFields& fields) const {
  auto it = compilers_.find(std::string(typeName));
  if (it == compilers_.end()) return std::nullopt;
  // `fields` only refers to the JSON, so the returned builder must hold copies of what it needs.
  return it->second(fields);
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> names;
  for (const auto& [name, compiler] : compilers_) names.push_back(name);
  // The map's order is unspecified; sorting makes the list repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kingdoms
