// The package-picture service of the asset bundle manager.
#include "assets/asset_bundle_manager.h"
#include "diagnostics/logger.h"
#include "platform/device/app_folders.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

Routine ShowPackagePicture(Handle<RawImage> image, std::string address) {
  if (RawImage* live = image.Get()) live->gameObject()->SetActive(false);
  // The request lives in the routine's frame, so stopping the routine early disposes it too.
  WebRequest request(HttpMethod::Get, address);
  request.Send();
  co_await WaitUntil{[&request] { return request.IsDone(); }};
  if (!request.Error().empty()) {
    Logger::Log("{0}", request.Error());
    co_return;
  }
  Result<std::unique_ptr<Texture2D>> texture = Texture2D::Decode(address, request.Bytes());
  if (!texture.ok()) {
    Logger::Log("{0}: {1}", address, texture.error());
    co_return;
  }
  if (RawImage* live = image.Get()) {
    live->SetTexture(std::move(texture).value());
    live->gameObject()->SetActive(true);
  }
}

}  // namespace

RoutineHandle AssetBundleManager::RawImageSetTexture(RawImage* image, const std::string& name) {
  if (image == nullptr) return {};
  return StartRoutine(ShowPackagePicture(Handle<RawImage>(image), "jar:file://" + AppFolders::PackagePath() + "!/assets/" + name));
}

}  // namespace kingdoms
