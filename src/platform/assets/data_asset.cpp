#include "platform/assets/data_asset.h"

namespace kingdoms {

nlohmann::ordered_json ParseAssetJson(const SharedBytes& bytes, std::string& error) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes.text(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) error = "not valid JSON";
  return json;
}

std::unique_ptr<DataAsset> DataAsset::Decode(std::string name, const SharedBytes& bytes, std::string& error) {
  nlohmann::ordered_json json = ParseAssetJson(bytes, error);
  if (json.is_discarded()) return nullptr;
  return std::unique_ptr<DataAsset>(new DataAsset(std::move(name), std::move(json)));
}

}  // namespace kingdoms
