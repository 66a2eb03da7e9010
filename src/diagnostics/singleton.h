// Plain singletons: one T per process, created with its parameterless constructor on first use.
//
// instance() creates the T and runs Init() when there is none; Release() forgets it (nothing is
// torn down), and it is freed once no caller holds it any more.
// Thread-safety: main thread only.
#pragma once

#include <memory>

namespace kingdoms {

template <class T>
class Singleton {
 public:
  virtual ~Singleton() = default;

  static std::shared_ptr<T> instance() {
    if (!m_instance) {
      m_instance = std::make_shared<T>();
      m_instance->Init();
    }
    return m_instance;
  }
  static void Release() { m_instance.reset(); }

  virtual void Init() {}
  virtual void Dispose() {}

 private:
  static inline std::shared_ptr<T> m_instance;
};

}  // namespace kingdoms
