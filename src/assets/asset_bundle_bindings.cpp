/*
 * Makes the asset bundle classes callable from Lua scripts. Each LuaClass chain ties a script-side
 * name to a C++ member, or to one of the small adapters defined first, which convert arguments,
 * refuse bad ones or start routines. RegisterAssetBundleBindings is the entry point: it registers
 * the loading operations, then the manifest, path and configuration classes, then the manager
 * whose methods hand those objects out. Nothing is kept here between calls; the state lives in the
 * manager and in the Lua environment.
 */
#include "assets/asset_bundle_bindings.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_manager.h"
#include "assets/asset_bundle_utility.h"
#include "platform/lua/engine_bindings.h"
#include "platform/lua/lua_class.h"

namespace kingdoms {
namespace {

// Getter behind the script's `AssetBundleManager.Instance`. RequirePlayer runs on each read,
// before the manager is asked for.
AssetBundleManager* Instance() {
  RequirePlayer();
  return AssetBundleManager::Instance();
}

// Hands out the address of the manager's own manifest, not a copy, so what a script does to
// `curManifest` changes the manifest the manager itself uses. The manager keeps ownership.
Manifest* CurrentManifest(AssetBundleManager& manager) { return &manager.curManifest(); }

// found, bundle name, asset name.
bool MapAssetPath(const AssetBundleManager& manager, std::string_view assetPath,
                  std::optional<std::string>& assetbundleName, std::optional<std::string>& assetName) {
  return manager.MapAssetPath(assetPath, assetbundleName, assetName);
}

// The manager's Initialize only yields a routine, so the adapter starts it on the manager straight
// away and gives the script the handle of the running routine. Cleanup below works the same way.
RoutineHandle Initialize(AssetBundleManager& manager) { return manager.StartRoutine(manager.Initialize()); }
RoutineHandle Cleanup(AssetBundleManager& manager) { return manager.StartRoutine(manager.Cleanup()); }

// Scripts name asset types as asset references do ("AudioClip", "Texture2D"); nil is absent.
std::optional<AssetType> AssetTypeNamed(const std::optional<std::string>& name) {
  // Absent and unknown are kept apart: nil gives nullopt, meaning no type was asked for, while a
  // name that AssetTypeFromName does not know throws. A misspelt "Textur2D" therefore fails with
  // its name in the message instead of loading as if no type had been given.
  if (!name) return std::nullopt;
  const std::optional<AssetType> type = AssetTypeFromName(*name);
  if (!type) throw std::invalid_argument("unknown asset type '" + *name + "'");
  return type;
}

AssetAsyncLoader* LoadAssetAsync(AssetBundleManager& manager, const std::string& assetPath,
                                 const std::optional<std::string>& assetType, std::optional<bool> loadAllAsset) {
  // Converts the type name first, so an unknown type throws before any load begins. A nil
  // `loadAllAsset` counts as false.
  return manager.LoadAssetAsync(assetPath, AssetTypeNamed(assetType), loadAllAsset.value_or(false));
}

Object* LoadAssetFromFile(AssetBundleManager& manager, const std::string& assetPath,
                          const std::optional<std::string>& assetType) {
  // Follows the same type rule as LoadAssetAsync, but returns the asset itself rather than a
  // loader to wait on.
  return manager.LoadAssetFromFile(assetPath, AssetTypeNamed(assetType));
}

// A second Dispose through a script's stale handle is refused with an error line, not raised:
// the object may already serve another load.
void DisposeOperation(LuaPooledSelf<ResourceAsyncOperation> self) {
  // A stale handle arrives with a null object, so this must return before the Dispose call below.
  // The class name for the log comes from the handle, since there is no object left to ask.
  if (self.object == nullptr) {
    PooledObject::LogRefusedDispose(self.className);
    return;
  }
  self.object->Dispose();
}

std::string RequesterBytes(const ResourceWebRequester& requester) {
  // Built from a begin and end pair, not from a C string, so zero bytes survive: the three bytes
  // 65, 0, 66 give a string of length 3, not 1. Lua strings can hold such binary data.
  return std::string(requester.bytes().begin(), requester.bytes().end());
}
std::optional<std::string> RequesterError(const ResourceWebRequester& requester) { return requester.error(); }
std::string RequesterUrl(const ResourceWebRequester& requester) { return requester.url(); }

void SaveManifestBytes(Manifest& manifest, std::string_view bytes) {
  // Copies the bytes into a vector by length, zero bytes included, so nothing refers to the
  // script's string once the call is over.
  manifest.SaveBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
std::vector<std::string> CompareManifests(const Manifest& newer, const Manifest* older) {
  // The self object is the newer manifest and the argument the older one. A null argument is
  // refused here because the next line dereferences it.
  if (older == nullptr) throw std::invalid_argument("a manifest to compare with expected");
  return newer.CompareTo(*older);
}

// Each class that names a Base is registered after that base, so keep this order when adding a
// loader type.
void RegisterOperations(LuaEnv& env) {
  // Lua names are case-sensitive, so the method `IsDone` and the property `isDone` are separate
  // entries, as are `Progress` and `progress`. Dispose is bound to the adapter rather than the
  // member, so that a stale handle ends in a log line.
  LuaClass<ResourceAsyncOperation>(env, "ResourceAsyncOperation")
      .Method<&ResourceAsyncOperation::IsDone>("IsDone")
      .Method<&ResourceAsyncOperation::Progress>("Progress")
      .Method<&ResourceAsyncOperation::Update>("Update")
      .Method<&DisposeOperation>("Dispose")
      .Property<&ResourceAsyncOperation::isDone>("isDone")
      .Property<&ResourceAsyncOperation::progress>("progress");
  LuaClass<BaseAssetBundleAsyncLoader>(env, "BaseAssetBundleAsyncLoader")
      .Base<ResourceAsyncOperation>()
      .Field<&BaseAssetBundleAsyncLoader::assetbundleName>("assetbundleName")
      .Property<&BaseAssetBundleAsyncLoader::assetbundle>("assetbundle");
  LuaClass<AssetBundleAsyncLoader>(env, "AssetBundleAsyncLoader")
      .Base<BaseAssetBundleAsyncLoader>()
      .Field<&AssetBundleAsyncLoader::Sequence>("Sequence");
  LuaClass<BaseAssetAsyncLoader>(env, "BaseAssetAsyncLoader")
      .Base<ResourceAsyncOperation>()
      .Property<&BaseAssetAsyncLoader::asset>("asset");
  LuaClass<AssetAsyncLoader>(env, "AssetAsyncLoader")
      .Base<BaseAssetAsyncLoader>()
      .Field<&AssetAsyncLoader::Sequence>("Sequence")
      .Field<&AssetAsyncLoader::AssetName>("AssetName");
  // `url` is the one property here with a setter; the others have a getter only, so scripts can
  // read them but not assign them. The bytes go through RequesterBytes to arrive as a string
  // instead of a vector.
  LuaClass<ResourceWebRequester>(env, "ResourceWebRequester")
      .Base<ResourceAsyncOperation>()
      .Field<&ResourceWebRequester::Sequence>("Sequence")
      .Field<&ResourceWebRequester::assetbundleName>("assetbundleName")
      .Property<&RequesterUrl, &ResourceWebRequester::set_url>("url")
      .Property<&ResourceWebRequester::assetbundle>("assetbundle")
      .Property<&ResourceWebRequester::text>("text")
      .Property<&RequesterBytes>("bytes")
      .Property<&RequesterError>("error");
}

void RegisterNaming(LuaEnv& env) {
  // CompareTo and SaveBytes use the adapters above for the null check and the byte conversion. The
  // quoted names are what scripts look up, so `SaveToDiskCahce` must keep its spelling for as long
  // as scripts call it that way.
  LuaClass<Manifest>(env, "Manifest")
      .Method<&Manifest::LoadFromAssetbundle>("LoadFromAssetbundle")
      .Method<&Manifest::IsLoaded>("IsLoaded")
      .Method<&Manifest::GetAllAssetBundleNames>("GetAllAssetBundleNames")
      .Method<&Manifest::GetAllAssetBundlesWithVariant>("GetAllAssetBundlesWithVariant")
      .Method<&Manifest::GetAllDependencies>("GetAllDependencies")
      .Method<&Manifest::GetDirectDependencies>("GetDirectDependencies")
      .Method<&Manifest::GetAssetBundleHash>("GetAssetBundleHash")
      .Method<&Manifest::Length>("Length")
      .Method<&CompareManifests>("CompareTo")
      .Method<&SaveManifestBytes>("SaveBytes")
      .Method<&Manifest::SaveToDiskCahce>("SaveToDiskCahce");

  // These are called on the class, with no object. A value after the name is the default for a
  // trailing argument that the script leaves off.
  LuaClass<AssetBundleUtility>(env, "AssetBundleUtility")
      .Static<&AssetBundleUtility::PackagePathToAssetsPath>("PackagePathToAssetsPath")
      .Static<&AssetBundleUtility::AssetsPathToPackagePath>("AssetsPathToPackagePath")
      .Static<&AssetBundleUtility::IsPackagePath>("IsPackagePath")
      .Static<&AssetBundleUtility::AssetBundlePathToAssetBundleName>("AssetBundlePathToAssetBundleName")
      .Static<&AssetBundleUtility::GetPersistentDataPath>("GetPersistentDataPath", std::string_view())
      .Static<&AssetBundleUtility::GetPersistentFilePath>("GetPersistentFilePath", std::string_view())
      .Static<&AssetBundleUtility::CheckPersistentFileExsits>("CheckPersistentFileExsits")
      .Static<&AssetBundleUtility::GetStreamingAssetsDataPath>("GetStreamingAssetsDataPath", std::string_view())
      .Static<&AssetBundleUtility::GetStreamingAssetsFilePath>("GetStreamingAssetsFilePath", std::string_view())
      .Static<&AssetBundleUtility::GetAssetBundleFileUrl>("GetAssetBundleFileUrl");

  using C = AssetBundleConfig;
  LuaClass<C>(env, "AssetBundleConfig")
      .Constant("AssetBundlesFolderName", C::AssetBundlesFolderName)
      .Constant("AssetBundleSuffix", C::AssetBundleSuffix)
      .Constant("AssetsPathMapFileName", C::AssetsPathMapFileName)
      .Constant("ResidentListFileName", C::ResidentListFileName)
      .Constant("CommonMapPattren", C::CommonMapPattren)
      .Constant("ManifestAssetName", C::ManifestAssetName)
      .Constant("AssetsRoot", C::AssetsRoot)
      .Constant("IsEditorMode", C::IsEditorMode);
}

void RegisterManager(LuaEnv& env) {
  using M = AssetBundleManager;
  // Initialize, Cleanup, MapAssetPath, LoadAssetAsync and LoadAssetFromFile are bound without
  // `M::`, so they reach the adapters in this file. Binding `M::Initialize` instead would bypass
  // StartRoutine. Trailing values are defaults in parameter order: UnloadUnusedAssetBundle called
  // with no arguments gets false, then true. LoadAssetAsync lists none because its adapter takes
  // optionals.
  LuaClass<M>(env, "AssetBundleManager")
      .Base<Component>()
      .StaticProperty<&Instance>("Instance")
      .Constant("ManifestBundleName", M::ManifestBundleName)
      .Method<&Initialize>("Initialize")
      .Method<&Cleanup>("Cleanup")
      .Property<&CurrentManifest>("curManifest")
      .Property<&M::DownloadUrl>("DownloadUrl")
      .Property<&M::IsProsessRunning>("IsProsessRunning")
      .Method<&M::SetAssetBundleResident>("SetAssetBundleResident")
      .Method<&M::IsAssetBundleResident>("IsAssetBundleResident")
      .Method<&M::AddSdCardFilePath>("AddSdCardFilePath")
      .Method<&M::ContainsSdCardFile>("ContainsSdCardFile")
      .Method<&M::TestHotfix>("TestHotfix")
      .Method<&M::IsAssetBundleLoaded>("IsAssetBundleLoaded")
      .Method<&M::GetAssetBundleCache>("GetAssetBundleCache")
      .Method<&M::IsAssetLoaded>("IsAssetLoaded")
      .Method<&M::GetAssetCache>("GetAssetCache")
      .Method<&M::AddAssetCache>("AddAssetCache")
      .Method<&M::ClearAssetsCache>("ClearAssetsCache")
      .Method<&M::IsAssetLoading>("IsAssetLoading")
      .Method<&M::GetAssetBundleAsyncCreater>("GetAssetBundleAsyncCreater")
      .Method<&MapAssetPath>("MapAssetPath")
      .Method<&M::LoadAssetBundleAsync>("LoadAssetBundleAsync", false)
      .Method<&LoadAssetAsync>("LoadAssetAsync")
      .Method<&LoadAssetFromFile>("LoadAssetFromFile")
      .Method<&M::AssetBundleLoadAssetAsync>("AssetBundleLoadAssetAsync")
      .Method<&M::AddAssetbundleAssetsCache>("AddAssetbundleAssetsCache", std::string())
      .Method<&M::RequestAssetBundleAsync>("RequestAssetBundleAsync")
      .Method<&M::RequestAssetFileAsync>("RequestAssetFileAsync", false, false)
      .Method<&M::DownloadAssetFileAsync>("DownloadAssetFileAsync", false)
      .Method<&M::DownloadAssetBundleAsync>("DownloadAssetBundleAsync", true)
      .Method<&M::DownloadWebResourceAsync>("DownloadWebResourceAsync", false)
      .Method<&M::UnloadUnusedAssetBundle>("UnloadUnusedAssetBundle", false, true)
      .Method<&M::UnloadAllUnusedResidentAssetBundles>("UnloadAllUnusedResidentAssetBundles", false, true)
      .Method<&M::SetAtlasRequestCallback>("SetAtlasRequestCallback")
      .Method<&M::LoadAtlas>("LoadAtlas")
      .Method<&M::GetAtlasCache>("GetAtlasCache")
      .Method<&M::LoadImageSpFromAtlas>("LoadImageSpFromAtlas")
      .Method<&M::ClearSpriteDict>("ClearSpriteDict")
      .Method<&M::RawImageSetTexture>("RawImageSetTexture");
}

}  // namespace

// A disposed environment is left untouched and no error is raised. Otherwise the manager comes
// last, after the loader and manifest classes that its methods return.
void RegisterAssetBundleBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  RegisterOperations(env);
  RegisterNaming(env);
  RegisterManager(env);
}

}  // namespace kingdoms
