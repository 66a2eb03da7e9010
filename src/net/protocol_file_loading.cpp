// ProtocolMgr::LoadProtocolFile lives apart from the codec so that only the load reaches into the
// asset layer.
#include "assets/asset_bundle_manager.h"
#include "diagnostics/logger.h"
#include "net/net_const.h"
#include "net/protocol_mgr.h"
#include "platform/assets/text_asset.h"

namespace kingdoms {

Routine ProtocolMgr::LoadProtocolFile() {
  AssetAsyncLoader* loader = AssetBundleManager::Instance()->LoadAssetAsync(std::string(NetConst::protocolJsonFile1));
  Handle<Object> asset;
  if (loader != nullptr) {
    co_await *loader;
    asset = Handle<Object>(loader->asset());
    loader->Dispose();
  }
  const auto* text = dynamic_cast<const TextAsset*>(asset.Get());
  if (text == nullptr) {
    Logger::LogError("loca ptcl.json err : {0}", "");
    co_return;
  }
  Init(text->text());
}

}  // namespace kingdoms
