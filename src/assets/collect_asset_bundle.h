// CollectAssetBundle: inside the editor, every bundle name the asset manager opens or requests is
// appended to "<data folder>/collectAsset.txt", one per line in the order reported (repeats
// kept), so that the content team can see which bundles a play-through uses. The file is
// recreated when the component is created. On a device nothing reports, so nothing is written.
#pragma once

#include <fstream>
#include <string>

#include "diagnostics/mono_singleton.h"

namespace kingdoms {

class CollectAssetBundle : public MonoSingleton<CollectAssetBundle> {
 public:
  bool bCollect = true;

  void OnCollectAsset(const std::string& msg);
  void OnDispose() override;
  static std::string FilePath();

 protected:
  void Init() override;

 private:
  std::ofstream writer;
};

}  // namespace kingdoms
