// The diagnostics and shared utilities that scripts see under Native:
//
//   UtilityGame      AssetsFolderName; the Safe operations (SafeWriteAllBytes, SafeWriteAllLines,
//                    SafeWriteAllText, SafeReadAllBytes, SafeReadAllLines, SafeReadAllText,
//                    SafeDeleteFile, SafeDeleteDir, SafeClearDir, SafeRenameFile, SafeCopyFile),
//                    the folders (CheckFileAndCreateDirWhenNeeded, CheckDirAndCreateWhenNeeded,
//                    DeleteDirectory, GetSpecifyFilesInFolder(path, extensions, exclude) and
//                    GetSpecifyFilesInFolder(path, pattern), GetAllFilesInFolder,
//                    GetAllDirsInFolder), the paths and texts (FormatToEnginePath,
//                    FormatToSysFilePath, FullPathToAssetPath, GetFileExtension,
//                    FindMatchContentInText, FindMatchContentInText1, FindMatchListInText),
//                    IndexNext(pIndex, pMin, pMax) -> the new index twice (result, then the ref
//                    value) and Encypt(bytes, key). Byte arrays are Lua strings, lists are
//                    sequences, absent results are nil.
//   LoggerHelper     Instance (the log file writer, created on first use), and on it
//                    LogToMainThread(type, msg) and OnDispose()
//   ObjectExtention  IsNull(o): true for nil and for a destroyed engine object
//
// What a script changes on disk stays inside the persistent data folder: an operation that
// would create, write, delete or move anything outside it (after resolving "..", and links that
// exist) is refused with the error line "UtilityGame refused <path>: outside the persistent data
// folder" and answers false, as a failed Safe operation does. Reads and listings are not
// confined.
//
// Thread-safety: main thread only. REQUIRES: RegisterEngineBindings ran on `env`.
#pragma once

#include "platform/lua/lua_env.h"

namespace kingdoms {

void RegisterDiagnosticsBindings(LuaEnv& env);

}  // namespace kingdoms
