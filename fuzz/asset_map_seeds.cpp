// Writes the seed corpus of asset_map_fuzz: an asset map and a resident list as the content
// pipeline writes them, from a plan of a small content folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pipeline/pack_plan.h"

int main(int argc, char** argv) {
  using namespace kingdoms;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string content = folder + "/.content";
  for (const char* file : {"Lua/Common/Main.lua", "Lua/Game/Main.lua", "UI/Prefabs/Login.prefab", "Config/ptcl.json"}) {
    std::filesystem::create_directories(std::filesystem::path(content + "/" + file).parent_path());
    std::ofstream(content + "/" + file) << "x";
  }
  const PackPlan plan =
      MakePackPlan(content, ParsePackRules("folder Lua resident\neach UI/Prefabs\nfile Config/ptcl.json resident\n").rules);
  std::filesystem::remove_all(content);
  std::ofstream(folder + "/map") << plan.AssetsMapText();
  std::ofstream(folder + "/resident") << plan.ResidentListText();
  std::ofstream(folder + "/crlf") << "lua.assetbundle,Lua/Main.lua.bytes\r\nui.assetbundle,UI/A.prefab\r\n";
  return plan.errors.empty() ? 0 : 1;
}
