/*
 * Turns a JSON object tree into a reusable template and builds scene objects from it. Decode
 * parses the text and NodeReader copies it into Node values, where each component entry becomes a
 * builder made by the registry. Instantiate then works from those nodes alone: Build creates the
 * objects and runs the builders, the after-build steps follow, and the root gets its own active
 * state last. That order keeps components from waking up in a half-built tree.
 */
#include "platform/assets/object_template.h"

#include <algorithm>
#include <cfloat>

#include "platform/assets/data_asset.h"
#include "platform/core/rect_transform.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

using Json = nlohmann::ordered_json;
using Node = ObjectTemplate::Node;

// The member `key` of `object`, or null.
const Json* Member(const Json& object, const char* key) {
  // A key whose value is JSON null still counts as present, so "children": null is refused as not
  // a list instead of being taken as absent.
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

InstantiateContext::AssetResolver& Resolver() {
  static auto* resolver = new InstantiateContext::AssetResolver();  // lives to the end of the process
  return *resolver;
}

// Reads one document into a Node tree and stops at the first failure, keeping its place and reason
// in error_. After a false result the node may be partly filled, and Decode drops it.
class NodeReader {
 public:
  NodeReader(std::string templateName, const ComponentRegistry& registry)
      : templateName_(std::move(templateName)), registry_(registry) {}

  bool Read(const Json& json, const std::string& where, int depth, Node& node) {
    // The root is depth 0, so depths 0 to 64 pass and 65 fails. The check comes before any
    // descent, which bounds the recursion of Read here and of Build later.
    if (depth > ObjectTemplate::kMaxDepth) return Fail(where, "nests deeper than the limit");
    if (!json.is_object()) return Fail(where, "is not an object");
    if (!ReadScalars(json, where, node) || !ReadTransform(json, where, node.transform)) return false;
    if (const Json* components = Member(json, "components")) {
      if (!components->is_array()) return Fail(where + ".components", "is not a list");
      std::size_t i = 0;
      for (const Json& component : *components) {
        // The index counts entries of the document, skipped ones included, so the place in a
        // message matches the JSON and not node.components.
        if (!ReadComponent(component, where + ".components[" + std::to_string(i++) + "]", node)) return false;
      }
    }
    if (const Json* children = Member(json, "children")) {
      if (!children->is_array()) return Fail(where + ".children", "is not a list");
      for (const Json& child : *children) {
        // The reference holds through the recursive call because that call grows built.children;
        // node.children grows again only on the next turn of the loop.
        Node& built = node.children.emplace_back();
        if (!Read(child, where + ".children[" + std::to_string(node.children.size() - 1) + "]", depth + 1, built)) {
          return false;
        }
      }
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& where, const std::string& what) {
    error_ = where + " " + what;
    return false;
  }

  bool ReadScalars(const Json& json, const std::string& where, Node& node) {
    const TemplateFields fields(json);
    if (fields.Has("name")) {
      std::optional<std::string> name = fields.String("name");
      if (!name) return Fail(where + ".name", "is not text");
      node.name = std::move(*name);
    }
    if (fields.Has("active")) {
      std::optional<bool> active = fields.Bool("active");
      if (!active) return Fail(where + ".active", "is not true or false");
      node.active = *active;
    }
    if (fields.Has("layer")) {
      std::optional<double> layer = fields.Number("layer");
      // The range tests must come before the cast, since converting a double that does not fit an
      // int is undefined. A layer of 4.5 becomes 4 in the cast, differs, and is refused.
      if (!layer || *layer < 0 || *layer > 31 || *layer != static_cast<int>(*layer)) {
        return Fail(where + ".layer", "is not a layer from 0 to 31");
      }
      node.layer = static_cast<int>(*layer);
    }
    return true;
  }

  bool ReadTransform(const Json& json, const std::string& where, ObjectTemplate::TransformValues& t) {
    const Json* rect = Member(json, "rect");
    // When a node has both keys, "rect" wins and "transform" is not looked at.
    t.isRect = rect != nullptr;
    const Json* plain = t.isRect ? rect : Member(json, "transform");
    if (plain == nullptr) return true;
    const std::string at = where + (t.isRect ? ".rect" : ".transform");
    if (!plain->is_object()) return Fail(at, "is not an object");
    const TemplateFields fields(*plain);
    bool ok = true;
    // An absent key leaves the optional empty, which ApplyTransform takes as "keep the default".
    // Since && stops once ok is false, Fail runs for the first bad value only, and its message is
    // not overwritten by later ones.
    auto read3 = [&](const char* key, std::optional<Vector3>& out) {
      if (!fields.Has(key)) return;
      out = fields.Vec3(key);
      if (!out) ok = ok && Fail(at + "." + key, "is not three numbers");
    };
    auto read2 = [&](const char* key, std::optional<Vector2>& out) {
      if (!fields.Has(key)) return;
      out = fields.Vec2(key);
      if (!out) ok = ok && Fail(at + "." + key, "is not two numbers");
    };
    if (!t.isRect) read3("position", t.position);
    read3("rotation", t.rotation);
    read3("scale", t.scale);
    if (t.isRect) {
      read2("anchorMin", t.anchorMin);
      read2("anchorMax", t.anchorMax);
      read2("pivot", t.pivot);
      read2("anchoredPosition", t.anchoredPosition);
      read2("sizeDelta", t.sizeDelta);
    }
    return ok;
  }

  bool ReadComponent(const Json& json, const std::string& where, Node& node) {
    if (!json.is_object()) return Fail(where, "is not an object");
    const std::optional<std::string> type = TemplateFields(json).String("type");
    if (!type) return Fail(where + ".type", "is not a type name");
    // Gives the reader an empty object when the entry has no "fields", so {"type": "Counter"} is
    // read like one with every field absent.
    static const Json kNoFields = Json::object();
    const Json* fields = Member(json, "fields");
    if (fields != nullptr && !fields->is_object()) return Fail(where + ".fields", "is not an object");
    const std::string& typeName = *type;
    // The field reader runs here, once per entry at decode time; the builder it yields is what
    // each instantiation calls.
    std::optional<ComponentRegistry::Builder> builder =
        registry_.Read(typeName, TemplateFields(fields == nullptr ? kNoFields : *fields));
    // An unregistered type costs only its own entry: returning true lets the rest of the template
    // load.
    if (!builder) {
      PlatformLog::Write(LogType::Warning, "ObjectTemplate '" + templateName_ + "': " + where +
                                               " has the unknown component type '" + typeName + "'; skipped");
      return true;
    }
    node.components.push_back(std::move(*builder));
    return true;
  }

  std::string templateName_;
  const ComponentRegistry& registry_;
  std::string error_;
};

void ApplyTransform(const ObjectTemplate::TransformValues& values, Transform& transform) {
  if (values.position) transform.set_localPosition(*values.position);
  if (values.rotation) transform.set_localEulerAngles(*values.rotation);
  if (values.scale) transform.set_localScale(*values.scale);
  // Build picks the kind of object by isRect, so a plain transform has no rectangle values to lose
  // at this return.
  auto* rect = dynamic_cast<RectTransform*>(&transform);
  if (rect == nullptr) return;
  if (values.anchorMin) rect->set_anchorMin(*values.anchorMin);
  if (values.anchorMax) rect->set_anchorMax(*values.anchorMax);
  if (values.pivot) rect->set_pivot(*values.pivot);
  if (values.anchoredPosition) rect->set_anchoredPosition(*values.anchoredPosition);
  if (values.sizeDelta) rect->set_sizeDelta(*values.sizeDelta);
}

// Creates `node` under `parent`, which is inactive in the hierarchy (or null for the root, which
// the caller deactivates before anything wakes up).
GameObject* Build(const Node& node, Transform* parent, bool isRoot, const InstantiateContext& context) {
  GameObject* object = node.transform.isRect ? GameObject::CreateUI(node.name) : GameObject::Create(node.name);
  // This must come before any component is added, or the components would wake up before their
  // fields and children are in place.
  if (isRoot) object->SetActive(false);
  if (parent != nullptr) object->transform()->SetParent(parent, false);
  // A child can take its own state at once, because the inactive root keeps it inactive in the
  // hierarchy.
  if (!isRoot) object->SetActive(node.active);
  object->set_layer(node.layer);
  ApplyTransform(node.transform, *object->transform());
  // Components are built before the children exist, so one that refers to another object of the
  // template has to do so in an after-build step.
  for (const auto& component : node.components) component(*object, context);
  for (const Node& child : node.children) Build(child, object->transform(), false, context);
  return object;
}

}  // namespace

void ObjectTemplate::SetAssetResolver(InstantiateContext::AssetResolver resolver) { Resolver() = std::move(resolver); }

Result<std::unique_ptr<ObjectTemplate>> ObjectTemplate::Decode(std::string name, const SharedBytes& bytes,
                                                               const ComponentRegistry& registry) {
  std::string error;
  const Json json = ParseAssetJson(bytes, error);
  if (json.is_discarded()) return Status::Error(error);
  // The reader gets a copy of the name, which is still needed for the template below.
  NodeReader reader(name, registry);
  Node root;
  if (!reader.Read(json, "root", 0, root)) return Status::Error(reader.error());
  return std::unique_ptr<ObjectTemplate>(new ObjectTemplate(std::move(name), std::move(root)));
}

GameObject* ObjectTemplate::Instantiate(Transform* parent) const {
  // The context points at this list, so the list has to outlive Build.
  std::vector<std::function<void()>> afterBuild;
  const InstantiateContext context(&Resolver(), &afterBuild);
  GameObject* root = Build(root_, parent, true, context);
  // A step must not add further steps: growing the vector would invalidate this loop.
  for (const auto& step : afterBuild) step();
  // A template with "active": false stays inactive here, and its components are not woken by this
  // call.
  root->SetActive(root_.active);
  return root;
}

}  // namespace kingdoms
