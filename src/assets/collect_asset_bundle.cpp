/*
 * Writes reported messages to a text file, one per line, between Init and OnDispose, and does
 * nothing while bCollect is false or the file is not open.
 */
#include "assets/collect_asset_bundle.h"

#include <filesystem>

#include "platform/device/app_folders.h"

namespace kingdoms {

std::string CollectAssetBundle::FilePath() { return AppFolders::DataPath() + "/collectAsset.txt"; }

void CollectAssetBundle::Init() {
  if (!bCollect) return;
  // Takes any removal failure, which would otherwise throw.
  std::error_code ignored;
  std::filesystem::remove(FilePath(), ignored);
  writer.open(FilePath(), std::ios::out | std::ios::trunc | std::ios::binary);
}

void CollectAssetBundle::OnCollectAsset(const std::string& msg) {
  if (bCollect && writer.is_open()) writer << msg << '\n';
}

void CollectAssetBundle::OnDispose() {
  if (bCollect && writer.is_open()) writer.close();
}

}  // namespace kingdoms
