// The layout pass and preferred sizes.
//
// A LayoutElement answers the sizes its content asks for (an image: its sprite's size; a text:
// the size of its laid-out string). A LayoutController is a component that sizes or places
// rectangles (its own or its children's) from those answers. When a graphic marks its layout
// dirty, the layout pass of that frame's UI update asks the nearest enabled controller on the
// graphic's object or above it to apply its layout, once per controller per pass, before any
// mesh is built. Resulting rectangle-size changes mark the affected meshes dirty.
//
// No controller kinds ship yet (layout groups and size fitters are not needed by the game);
// PreferredSize is the query scripts and widgets use.
//
// Thread-safety: main thread only.
#pragma once

#include "platform/core/game_object.h"
#include "platform/core/math_types.h"

namespace kingdoms {

class LayoutElement {
 public:
  virtual ~LayoutElement() = default;
  virtual float preferredWidth() const = 0;
  virtual float preferredHeight() const = 0;
};

class LayoutController {
 public:
  virtual ~LayoutController() = default;
  virtual void ApplyLayout() = 0;
};

// The largest preferred width and height among the enabled layout elements on `object`
// (0 for an object without any).
Vector2 PreferredSize(const GameObject& object);

// The nearest enabled controller on `object` or above it, or nullptr.
LayoutController* FindLayoutController(const GameObject& object);

}  // namespace kingdoms
