// Bundles from memory: open, list, read every asset, decode every sound, instantiate every
// template. Checksums are not verified, so mutations reach the index checks and the decoders.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assets/asset_bundle.h"
#include "platform/assets/audio_clip.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/object_template.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

// Opens the input as a bundle and puts what it holds to use: sounds are decoded, and templates are
// instantiated and destroyed again. Templates can name a "Probe" component, registered once per
// process, whose asset references are resolved from the bundle of the current input.
class Probe : public Component {
 public:
  double value = 0;
  Object* asset = nullptr;
};

void SetUpOnce() {
  PlatformLog::SetEnabled(false);
  ComponentRegistry::Default().RegisterComponent<Probe>("Probe", [](const TemplateFields& f) {
    // Fields are read here and captured by value, so the applier does not depend on f later. A
    // missing field counts as 0: a value of 2 with no colour gives 2 + 0 = 2.
    const double value = f.Number("value").value_or(0) + f.Vec4("color").value_or(Vector4(0)).x;
    auto reference = f.Asset("asset", "TextAsset");
    return ComponentRegistry::Applier<Probe>([value, reference](Probe& probe, const InstantiateContext& context) {
      probe.value = value;
      if (reference) probe.asset = context.Resolve(*reference);
    });
  });
}

}  // namespace
}  // namespace kingdoms

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  static const bool initialised = (SetUpOnce(), true);
  static Player player;
  (void)initialised;

  auto bundle = AssetBundle::LoadFromMemory(std::vector<std::uint8_t>(data, data + size), "fuzz.assetbundle",
                                            {.checks = AssetBundle::Checks::None});
  if (!bundle) return 0;
  // The resolver holds a reference to the local bundle, so it must be cleared before this function
  // returns.
  ObjectTemplate::SetAssetResolver([&bundle](std::string path, std::string) { return bundle->LoadAsset(path); });
  for (const std::string& name : bundle->GetAllAssetNames()) (void)bundle->Contains(name);
  for (Object* object : bundle->LoadAllAssets()) {
    if (auto* clip = dynamic_cast<AudioClip*>(object)) {
      clip->LoadAudioData();
    } else if (auto* objectTemplate = dynamic_cast<ObjectTemplate*>(object)) {
      // Destroyed at once, so instances do not pile up over the many inputs of one process.
      DestroyImmediate(objectTemplate->Instantiate());
    }
  }
  ObjectTemplate::SetAssetResolver(nullptr);
  bundle->Unload(true);
  return 0;
}
