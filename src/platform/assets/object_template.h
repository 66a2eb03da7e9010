// ObjectTemplate: a scene-object tree read once from JSON, instantiated without parsing.
//
// The document is one object node:
//   {"name": "Panel", "active": true, "layer": 5,
//    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
//             "anchoredPosition": [0, 0], "sizeDelta": [0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1]},
//    "components": [{"type": "Image", "fields": {"color": [1, 1, 1, 1]}}],
//    "children": [ ...nodes... ]}
// A node with "rect" gets a rectangle transform; otherwise "transform" (optional) gives
// {"position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z]}. Every key is
// optional; absent values keep the engine's defaults. Component entries are read by the field
// readers of the ComponentRegistry; an unregistered type is logged and skipped. Nodes nest at
// most kMaxDepth deep. Any other malformed value makes the whole template invalid.
//
// Instantiate builds the tree with its root inactive, runs the appliers' after-build steps
// (references to other objects of the template), and activates it last, so components wake up
// once their object's fields, components and children are all in place.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/component_registry.h"
#include "platform/assets/shared_bytes.h"
#include "platform/base/status.h"
#include "platform/core/object.h"

namespace kingdoms {

class Transform;

class ObjectTemplate : public Object {
 public:
  static constexpr int kMaxDepth = 64;

  // Sets the resolver of asset references used by every instantiation from now on.
  static void SetAssetResolver(InstantiateContext::AssetResolver resolver);

  // The template, or the error that says why the document is not a valid one.
  static Result<std::unique_ptr<ObjectTemplate>> Decode(std::string name, const SharedBytes& bytes,
                                                        const ComponentRegistry& registry);

  // The new tree's root, under `parent` (a root of the active scene when absent).
  // REQUIRES: a player exists.
  GameObject* Instantiate(Transform* parent = nullptr) const;

  struct TransformValues {
    bool isRect = false;
    std::optional<Vector3> position, rotation, scale;
    std::optional<Vector2> anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  };
  struct Node {
    std::string name;
    bool active = true;
    int layer = 0;
    TransformValues transform;
    std::vector<ComponentRegistry::Builder> components;
    std::vector<Node> children;
  };
  const Node& root() const { return root_; }

 private:
  ObjectTemplate(std::string name, Node root) : Object(std::move(name)), root_(std::move(root)) {}

  Node root_;
};

}  // namespace kingdoms
