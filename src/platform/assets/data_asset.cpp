/*
 * Parses an asset's bytes as JSON and wraps the document in a DataAsset; the object template and
 * sprite atlas decoders start from the same parse.
 */
#include "platform/assets/data_asset.h"

#include "platform/base/json_text.h"

namespace kingdoms {

nlohmann::ordered_json ParseAssetJson(const SharedBytes& bytes, std::string& error) {
  Result<nlohmann::ordered_json> json = ParseJsonText<nlohmann::ordered_json>(bytes.text());
  if (json) return std::move(*json);
  error = "not valid JSON: " + json.error();
  // The text "null" is valid JSON, so failure needs the distinct discarded value, which callers
  // test with is_discarded.
  return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
}

std::unique_ptr<DataAsset> DataAsset::Decode(std::string name, const SharedBytes& bytes, std::string& error) {
  nlohmann::ordered_json json = ParseAssetJson(bytes, error);
  if (json.is_discarded()) return nullptr;
  return std::unique_ptr<DataAsset>(new DataAsset(std::move(name), std::move(json)));
}

}  // namespace kingdoms
