/*
 * Decides at run time whether a broadcast fits a listener and whether two listeners are the same
 * one. A broadcast reaches the stored invoker through AnyCallback::Invoke, which first has the
 * signature check the arguments; removal relies on SameAs, which compares signature and key.
 * Copies of a callback share one const record, so comparing pointers settles the common case.
 */
#include "scripting/messenger_callback.h"

#include <array>

namespace kingdoms {
namespace {

// Indexed by the value of ParamType, so the order must follow the enum: kBool is 4 and gives
// "bool".
constexpr std::array<std::string_view, 7> kParamTypeNames = {"int", "long", "float", "double",
                                                             "bool", "string", "object"};

}  // namespace

std::string_view ParamTypeName(ParamType type) { return kParamTypeNames[static_cast<size_t>(type)]; }

std::optional<ParamType> ParamTypeFromName(std::string_view name) {
  for (size_t i = 0; i < kParamTypeNames.size(); ++i) {
    if (kParamTypeNames[i] == name) return static_cast<ParamType>(i);
  }
  return std::nullopt;
}

bool CallbackSignature::Accepts(std::span<const MessageArg> args) const {
  if (args.size() != params_.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Types must match exactly, with no widening: an int64_t 5 does not fit Callback<int>.
    if (ParamTypeOfArg(args[i]) != params_[i]) return false;
  }
  return true;
}

std::string CallbackSignature::Name() const {
  std::string name = kind_ == CallbackKind::kAction ? "Action" : "Callback";
  if (params_.empty()) return name;
  name += '<';
  for (size_t i = 0; i < params_.size(); ++i) {
    if (i > 0) name += ',';
    name += ParamTypeName(params_[i]);
  }
  name += '>';
  return name;
}

CallbackKey CallbackKey::Unique() {
  static std::uintptr_t nextSerial = 1;
  CallbackKey key;
  key.kind_ = Kind::kUnique;
  key.target_ = nextSerial++;
  return key;
}

CallbackKey CallbackKey::ForLuaValue(LuaRef value) {
  CallbackKey key;
  key.kind_ = Kind::kLuaValue;
  key.value_ = std::move(value);
  return key;
}

CallbackKey CallbackKey::ForMember(LuaRef holder, std::string member) {
  CallbackKey key;
  key.kind_ = Kind::kMember;
  key.value_ = std::move(holder);
  key.name_ = std::move(member);
  return key;
}

bool CallbackKey::operator==(const CallbackKey& other) const {
  if (kind_ != other.kind_ || target_ != other.target_ || name_ != other.name_) return false;
  // Only the Lua kinds hold a value to compare; for unique and native keys, target and name have
  // already decided.
  return (kind_ != Kind::kLuaValue && kind_ != Kind::kMember) || value_.RawEquals(other.value_);
}

AnyCallback::AnyCallback(CallbackSignature signature, CallbackKey key, Invoker invoker)
    : impl_(std::make_shared<const Impl>(Impl{std::move(signature), std::move(key), std::move(invoker)})) {}

bool AnyCallback::SameAs(const AnyCallback& other) const {
  // Covers copies of one callback and also two empty ones, which both hold null.
  if (impl_ == other.impl_) return true;
  if (impl_ == nullptr || other.impl_ == nullptr) return false;
  return impl_->signature == other.impl_->signature && impl_->key == other.impl_->key;
}

bool AnyCallback::Invoke(std::span<const MessageArg> args) const {
  if (impl_ == nullptr || !impl_->signature.Accepts(args)) return false;
  impl_->invoker(args);
  return true;
}

}  // namespace kingdoms
