// Writes the seed corpus of pack_rules_fuzz: rules files of every kind of line.
#include <cstdio>
#include <fstream>
#include <string>

// Writes each string of the table as one file, rules0 to rules3, into the folder given as the sole
// argument. That folder has to exist already, because opening a file stream does not create
// folders.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const char* rules[] = {
      "folder Lua resident\neach UI/Prefabs\nfile Config/ptcl.json\n",
      "\xEF\xBB\xBF# comment\nexclude *.json\nfolder Config   # trailing\n",
      "file \"UI/Prefabs/A B.prefab\" resident\nfolder \"Lua\\\\x\"\nfolder Out\n",
      "folder ../content\nfolder /etc\nfile \"unclosed\neach .git\n",
  };
  int n = 0;
  for (const char* text : rules) std::ofstream(std::string(argv[1]) + "/rules" + std::to_string(n++)) << text;
  return 0;
}
