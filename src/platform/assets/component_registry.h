// ComponentRegistry: how object templates turn a component's JSON fields into a component.
//
// A component type registers a field reader under its type name. The reader runs once, when a
// template is read: it takes what it needs from the fields (TemplateFields) and returns an
// applier holding those values. Instantiating the template adds the component and calls the
// applier, which parses nothing; asset references are resolved at that point, through the
// resolver that the asset manager sets (InstantiateContext).
//
//   registry.RegisterComponent<Image>("Image", [](const TemplateFields& f) {
//     auto color = f.Vec4("color").value_or(Vector4(1));
//     auto sprite = f.Asset("sprite", "Sprite");
//     return ComponentRegistry::Applier<Image>([=](Image& image, const InstantiateContext& ctx) {
//       image.set_color(color);
//       if (sprite) image.set_sprite(ctx.Resolve<Sprite>(*sprite));
//     });
//   });
//
// A later registration of the same name replaces the earlier one.
// Thread-safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/game_object.h"
#include "platform/core/math_types.h"

namespace kingdoms {

// A field such as {"$asset": "Font/main.ttf"}: another asset, named by its package path.
struct AssetReference {
  std::string path;
  std::string type;  // the asset type the component expects ("Font", "Sprite", ...)
};

// The fields of one component entry, as its reader sees them. Getters answer absent for a
// missing field or one of another JSON type.
class TemplateFields {
 public:
  explicit TemplateFields(const nlohmann::ordered_json& fields) : fields_(fields) {}

  bool Has(std::string_view key) const;
  std::optional<double> Number(std::string_view key) const;
  std::optional<bool> Bool(std::string_view key) const;
  std::optional<std::string> String(std::string_view key) const;
  // Arrays of exactly 2, 3 or 4 numbers.
  std::optional<Vector2> Vec2(std::string_view key) const;
  std::optional<Vector3> Vec3(std::string_view key) const;
  std::optional<Vector4> Vec4(std::string_view key) const;
  std::optional<AssetReference> Asset(std::string_view key, std::string type) const;
  // The raw value, or null when absent.
  const nlohmann::ordered_json* Raw(std::string_view key) const;

 private:
  const nlohmann::ordered_json& fields_;
};

// What an applier sees while a template is instantiated.
class InstantiateContext {
 public:
  // Answers the object for (package path, asset type name), or absent.
  using AssetResolver = std::function<Object*(std::string path, std::string type)>;

  explicit InstantiateContext(const AssetResolver* resolver) : resolver_(resolver) {}
  InstantiateContext(const AssetResolver* resolver, std::vector<std::function<void()>>* afterBuild)
      : resolver_(resolver), afterBuild_(afterBuild) {}

  // Absent (and logged) when no resolver is set or it has no such asset.
  Object* Resolve(const AssetReference& reference) const;
  template <class T>
  T* Resolve(const AssetReference& reference) const {
    return dynamic_cast<T*>(Resolve(reference));
  }

  // Runs `step` once the whole tree is built and before it wakes up, so that an applier can
  // reach objects and components elsewhere in the same template (its children are not built
  // yet when it runs). Without a build in progress the step runs at once.
  void AfterBuild(std::function<void()> step) const {
    if (afterBuild_ != nullptr) {
      afterBuild_->push_back(std::move(step));
    } else {
      step();
    }
  }

 private:
  const AssetResolver* resolver_;
  std::vector<std::function<void()>>* afterBuild_ = nullptr;
};

class ComponentRegistry {
 public:
  template <class T>
  using Applier = std::function<void(T&, const InstantiateContext&)>;
  template <class T>
  using FieldReader = std::function<Applier<T>(const TemplateFields&)>;
  // Adds one read component, with its values, to an object.
  using Builder = std::function<void(GameObject&, const InstantiateContext&)>;

  // The registry that templates read from bundles use.
  static ComponentRegistry& Default();

  template <class T>
  void RegisterComponent(std::string typeName, FieldReader<T> reader) {
    static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>);
    Register(std::move(typeName), [reader = std::move(reader)](const TemplateFields& fields) -> Builder {
      Applier<T> apply = reader ? reader(fields) : Applier<T>();
      return [apply = std::move(apply)](GameObject& object, const InstantiateContext& context) {
        T* component = object.AddComponent<T>();
        if (apply) apply(*component, context);
      };
    });
  }
  void Unregister(std::string_view typeName);

  // The builder for one component entry; absent when the type is not registered.
  std::optional<Builder> Read(std::string_view typeName, const TemplateFields& fields) const;
  // Every registered type name, sorted.
  std::vector<std::string> TypeNames() const;

 private:
  using Compiler = std::function<Builder(const TemplateFields&)>;
  void Register(std::string typeName, Compiler compiler);

  std::unordered_map<std::string, Compiler> compilers_;
};

}  // namespace kingdoms
