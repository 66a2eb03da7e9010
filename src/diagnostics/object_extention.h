// The null test scripts use: a destroyed engine object is still a reference on their side.
#pragma once

#include "platform/core/object.h"

namespace kingdoms {

struct ObjectExtention {
  // True when `o` refers to nothing or to an object that has been destroyed.
  template <class T>
  static bool IsNull(const Handle<T>& o) {
    return o.IsNull();
  }
};

}  // namespace kingdoms
