/*
 * Keeps adopted objects in one process-wide list that owns them until DestroyAsset removes them.
 */
#include "platform/assets/asset_store.h"

#include <algorithm>
#include <vector>

namespace kingdoms {
namespace {

std::vector<std::unique_ptr<Object>>& Adopted() {
  static auto* adopted = new std::vector<std::unique_ptr<Object>>();  // lives to the end of the process
  return *adopted;
}

}  // namespace

void AssetStore::Adopt(std::unique_ptr<Object> object) {
  if (object) Adopted().push_back(std::move(object));
}

bool AssetStore::DestroyAsset(Object* object) {
  auto& adopted = Adopted();
  auto it = std::find_if(adopted.begin(), adopted.end(), [object](const auto& o) { return o.get() == object; });
  if (object == nullptr || it == adopted.end()) return false;
  // Taken out before the erase, so the object's destructor runs on return, when the list no longer
  // holds its entry.
  std::unique_ptr<Object> doomed = std::move(*it);
  adopted.erase(it);
  return true;
}

std::size_t AssetStore::Count() { return Adopted().size(); }

}  // namespace kingdoms
