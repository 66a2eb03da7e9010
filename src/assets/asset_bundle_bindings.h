// The asset bundle layer that scripts see under Native:
//
//   AssetBundleManager        Instance (created on first use), ManifestBundleName, curManifest,
//                             DownloadUrl, IsProsessRunning; Initialize() and Cleanup() hand out
//                             routines to start and wait for (Native.Routine); the resident set,
//                             the caches, MapAssetPath(path) -> found, bundleName, assetName; every
//                             load, request and unload operation with its defaults; the atlas
//                             and picture services (RawImageSetTexture returns the started routine);
//                             asset types are named as asset references name them ("AudioClip")
//   ResourceAsyncOperation    IsDone(), Progress(), Update(), Dispose(), isDone, progress; the
//                             bundle loader (assetbundleName, assetbundle, Sequence), the asset
//                             loader (asset, AssetName, Sequence) and ResourceWebRequester (url,
//                             assetbundleName, assetbundle, text, bytes, error, Sequence) derive
//                             from it, so RoutineRunner can wait for any of them
//   Manifest                  LoadFromAssetbundle(bundle), every query, CompareTo(other), SaveBytes(bytes),
//                             SaveToDiskCahce()
//   AssetBundleUtility        every naming rule and folder lookup
//   AssetBundleConfig         the fixed names of the content layout
//
// Left out on purpose: the loaders' pools (Get, Recycle, Init): a script that recycled a loader
// the manager still advances would corrupt the manager's counts. Scripts get their loaders from
// the manager and give them back with Dispose(). LoadAssetBundleFromFile hands its caller a bundle
// to close, which a script cannot own; scripts use LoadAssetBundleAsync.
//
// Thread-safety: main thread only. REQUIRES: RegisterEngineBindings and
// RegisterAssetTypeBindings ran on `env`; the routine types (Routine, RoutineHandle) are
// registered by the script host before the results of Initialize, Cleanup and
// RawImageSetTexture can reach Lua.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterAssetBundleBindings(LuaEnv& env);

}  // namespace kingdoms
