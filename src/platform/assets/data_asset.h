// DataAsset: JSON records (an emoji sheet, a table of settings), parsed once when read.
//
// Members keep their document order.
//
// Thread-safety: immutable after creation; main thread only (an engine object).
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/assets/shared_bytes.h"
#include "platform/core/object.h"

namespace kingdoms {

class DataAsset : public Object {
 public:
  // Absent with `error` set when the bytes are not JSON.
  static std::unique_ptr<DataAsset> Decode(std::string name, const SharedBytes& bytes, std::string& error);

  const nlohmann::ordered_json& json() const { return json_; }

 private:
  DataAsset(std::string name, nlohmann::ordered_json json) : Object(std::move(name)), json_(std::move(json)) {}

  nlohmann::ordered_json json_;
};

// The JSON document of `bytes`, or a discarded value with `error` set. Never throws.
nlohmann::ordered_json ParseAssetJson(const SharedBytes& bytes, std::string& error);

}  // namespace kingdoms
