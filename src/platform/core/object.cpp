/*
 * Gives each object the next number from an atomic counter and a token that its destructor clears.
 */
#include "platform/core/object.h"

#include <atomic>

namespace kingdoms {
namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object(std::string name)
    : instanceId_(g_nextInstanceId.fetch_add(1)), name_(std::move(name)), token_(std::make_shared<ObjectToken>()) {
  token_->object = this;
}

Object::~Object() { token_->object = nullptr; }

}  // namespace kingdoms
