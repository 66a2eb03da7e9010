/*
 * Exposes the file and text utilities, the log writer and a null test to Lua scripts. The thin
 * wrappers either adapt types, such as Lua strings to byte spans, or put a path check in front of
 * an operation that changes the disk; a refused path logs an error and gives false without
 * reaching UtilityGame. Reads and listings go through without that check. Registration ties the
 * wrappers to the names scripts call, and the null test is added by hand to its class table, after
 * that class is registered.
 */
#include "diagnostics/diagnostics_bindings.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "diagnostics/logger.h"
#include "diagnostics/logger_helper.h"
#include "diagnostics/utility_game.h"
#include "platform/device/app_folders.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_object.h"
#include "platform/lua/lua_stack_check.h"

namespace kingdoms {
namespace {
namespace fs = std::filesystem;

using Bytes = std::span<const std::uint8_t>;

Bytes AsBytes(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }

// True when `path` lies inside the persistent data folder, once ".." steps and the links that
// exist on the way are resolved. Logs the refusal otherwise.
bool InsideDataFolder(std::string_view path) {
  const std::string& folder = AppFolders::PersistentDataPath();
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::path(folder), error);
  // A relative path is first resolved against the current directory. weakly_canonical accepts a
  // tail that does not exist yet, which a file about to be created needs.
  const fs::path target = error ? fs::path() : fs::weakly_canonical(fs::absolute(fs::path(path), error), error);
  // Without a configured data folder the check fails for every path, rather than comparing against
  // an empty root.
  if (!folder.empty() && !error) {
    // Compares whole path elements, not characters: with root /data, the target /data/a/b matches
    // to the end of root, while /data2/a already differs at its second element. The folder itself
    // counts as inside.
    auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    // A trailing separator of the folder gives an empty last element.
    if (rootEnd == root.end() || (std::next(rootEnd) == root.end() && rootEnd->empty())) return true;
  }
  Logger::LogError("UtilityGame refused {0}: outside the persistent data folder", std::string(path));
  return false;
}

// An empty path keeps each operation's own answer (it touches nothing).
bool MayChange(std::string_view path) { return path.empty() || InsideDataFolder(path); }

bool WriteAllBytes(std::string_view outFile, std::string_view bytes) {
  return MayChange(outFile) && UtilityGame::SafeWriteAllBytes(outFile, AsBytes(bytes));
}
bool WriteAllLines(std::string_view outFile, const std::vector<std::string>& lines) {
  return MayChange(outFile) && UtilityGame::SafeWriteAllLines(outFile, lines);
}
bool WriteAllText(std::string_view outFile, std::string_view text) {
  return MayChange(outFile) && UtilityGame::SafeWriteAllText(outFile, text);
}
// An absent result stays nullopt, which scripts see as nil; the bytes are copied one for one, so
// zero bytes survive in the Lua string.
std::optional<std::string> ReadAllBytes(std::string_view inFile) {
  std::optional<std::vector<std::uint8_t>> bytes = UtilityGame::SafeReadAllBytes(inFile);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}
bool DeleteFile(std::string_view path) { return MayChange(path) && UtilityGame::SafeDeleteFile(path); }
bool DeleteDir(std::string_view path) { return MayChange(path) && UtilityGame::SafeDeleteDir(path); }
bool ClearDir(std::string_view path) { return MayChange(path) && UtilityGame::SafeClearDir(path); }
// A move takes the source away, so both ends must be inside. The checks run left to right and stop
// at the first refusal, so one call logs one such line at most.
bool RenameFile(std::string_view source, std::string_view destination) {
  return MayChange(source) && MayChange(destination) && UtilityGame::SafeRenameFile(source, destination);
}
// The source is only read, so it may lie outside the folder.
bool CopyFile(std::string_view source, std::string_view destination) {
  return MayChange(destination) && UtilityGame::SafeCopyFile(source, destination);
}
bool CreateDirForFile(std::string_view path) {
  return MayChange(path) && UtilityGame::CheckFileAndCreateDirWhenNeeded(path);
}
bool CreateDir(std::string_view path) { return MayChange(path) && UtilityGame::CheckDirAndCreateWhenNeeded(path); }
bool DeleteDirectory(std::string_view path) { return MayChange(path) && UtilityGame::DeleteDirectory(path); }

// Names one overload of GetSpecifyFilesInFolder; its bare address would be ambiguous as a template
// argument in the registration.
std::optional<std::vector<std::string>> FilesWithExtensions(std::string_view path,
                                                            const std::optional<std::vector<std::string>>& extensions,
                                                            bool exclude) {
  return UtilityGame::GetSpecifyFilesInFolder(path, extensions, exclude);
}
std::optional<std::vector<std::string>> FilesMatching(std::string_view path, std::string_view pattern) {
  return UtilityGame::GetSpecifyFilesInFolder(path, pattern);
}

int IndexNext(LuaInOut<int>& pIndex, int pMin, int pMax) { return UtilityGame::IndexNext(pIndex.value, pMin, pMax); }

// Only the low 8 bits of the key count: 365 acts as 109.
std::string Encypt(std::string_view targetData, int key) {
  const std::vector<std::uint8_t> result = UtilityGame::Encypt(AsBytes(targetData), static_cast<std::uint8_t>(key));
  return std::string(result.begin(), result.end());
}

LoggerHelper* WriterInstance() { return LoggerHelper::Instance(); }

// The class must be registered under `typeKey` beforehand; otherwise nothing is installed and no
// error is raised.
void InstallIsNull(LuaEnv& env, const void* typeKey) {
  const lua_detail::ClassInfo* info = env.bindings().Find(typeKey);
  if (info == nullptr) return;
  lua_State* L = env.L();
  LuaStackCheck check(L);
  // Pushes the class table, then key and function, which puts the table at -3 for the rawset; that
  // call takes off key and value, and the pop removes the table, so the stack ends as it began.
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->classTable);
  lua_pushliteral(L, "IsNull");
  lua_pushcfunction(L, &lua_detail::IsNullFunction);
  lua_rawset(L, -3);  // class tables refuse new fields through __newindex
  lua_pop(L, 1);
}

}  // namespace

void RegisterDiagnosticsBindings(LuaEnv& env) {
  if (env.IsDisposed()) return;
  struct UtilityGameTag {};
  // New functions that change the disk need a wrapper with MayChange here; binding the UtilityGame
  // function directly would bypass the folder check.
  LuaClass<UtilityGameTag>(env, "UtilityGame")
      .Constant("AssetsFolderName", std::string(UtilityGame::AssetsFolderName))
      .Static<&WriteAllBytes>("SafeWriteAllBytes")
      .Static<&WriteAllLines>("SafeWriteAllLines")
      .Static<&WriteAllText>("SafeWriteAllText")
      .Static<&ReadAllBytes>("SafeReadAllBytes")
      .Static<&UtilityGame::SafeReadAllLines>("SafeReadAllLines")
      .Static<&UtilityGame::SafeReadAllText>("SafeReadAllText")
      .Static<&DeleteFile>("SafeDeleteFile")
      .Static<&DeleteDir>("SafeDeleteDir")
      .Static<&ClearDir>("SafeClearDir")
      .Static<&RenameFile>("SafeRenameFile")
      .Static<&CopyFile>("SafeCopyFile")
      .Static<&CreateDirForFile>("CheckFileAndCreateDirWhenNeeded")
      .Static<&CreateDir>("CheckDirAndCreateWhenNeeded")
      .Static<&DeleteDirectory>("DeleteDirectory")
      .Static<&FilesMatching>("GetSpecifyFilesInFolder")
      .Static<&FilesWithExtensions>("GetSpecifyFilesInFolder")
      .Static<&UtilityGame::GetAllFilesInFolder>("GetAllFilesInFolder")
      .Static<&UtilityGame::GetAllDirsInFolder>("GetAllDirsInFolder")
      .Static<&UtilityGame::FormatToEnginePath>("FormatToEnginePath")
      .Static<&UtilityGame::FormatToSysFilePath>("FormatToSysFilePath")
      .Static<&UtilityGame::FullPathToAssetPath>("FullPathToAssetPath")
      .Static<&UtilityGame::GetFileExtension>("GetFileExtension")
      .Static<&UtilityGame::FindMatchContentInText>("FindMatchContentInText")
      .Static<&UtilityGame::FindMatchContentInText1>("FindMatchContentInText1")
      .Static<&UtilityGame::FindMatchListInText>("FindMatchListInText")
      .Static<&IndexNext>("IndexNext")
      .Static<&Encypt>("Encypt");

  LuaClass<LoggerHelper>(env, "LoggerHelper")
      .Base<Component>()
      .StaticProperty<&WriterInstance>("Instance")
      .Method<&LoggerHelper::LogToMainThread>("LogToMainThread")
      .Method<&LoggerHelper::OnDispose>("OnDispose");

  struct ObjectExtentionTag {};
  LuaClass<ObjectExtentionTag>(env, "ObjectExtention");
  InstallIsNull(env, lua_detail::TypeKey<ObjectExtentionTag>());
}

}  // namespace kingdoms
