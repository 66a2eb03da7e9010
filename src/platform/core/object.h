// The root of every engine object, and handles that never dangle.
//
// Every object has a process-unique instance id (never reused) and a name. Code that keeps an
// object beyond the current call keeps a Handle<T>: it resolves to the object while the object
// lives and to nullptr once it has been destroyed, so a destroyed object counts as absent
// everywhere. Raw pointers are for the duration of a call only.
//
// Thread-safety: objects and handles belong to the main thread.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

namespace kingdoms {

class Object;

// Shared between an object and its handles; the object clears it when it goes away.
struct ObjectToken {
  Object* object = nullptr;
};

class Object {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int GetInstanceID() const { return instanceId_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  const std::shared_ptr<ObjectToken>& token() const { return token_; }

 protected:
  // Makes every handle resolve to nothing from now on; destruction calls it before the
  // destructors run, so a handle never sees a half-destroyed object.
  void DetachHandles() { token_->object = nullptr; }

 private:
  friend class World;

  int instanceId_;
  std::string name_;
  std::shared_ptr<ObjectToken> token_;
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* object) : token_(object ? object->token() : nullptr) {}  // NOLINT: implicit by design

  T* Get() const {
    static_assert(std::is_base_of_v<Object, T>, "handles refer to engine objects");
    return token_ && token_->object ? static_cast<T*>(token_->object) : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return Get() == nullptr; }
  // Same object (both absent counts as the same).
  friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }

 private:
  std::shared_ptr<ObjectToken> token_;
};

}  // namespace kingdoms
