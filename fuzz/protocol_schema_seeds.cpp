// Writes the seed corpus of protocol_schema_fuzz: the rich fuzz schema and small schemas with
// the shapes the loader knows (string bodies, inline lists, identifiers with signs and zeros).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "protocol_fuzz_schema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> schemas = {
      kingdoms::fuzz::Schema(),
      R"({"struct": {"Item": {"id": "uint32", "count": "uint16"}},
          "encode": {"1001": {"name": "string", "items": ["Item"]}}, "decode": {"1002": "Item"}})",
      R"({"struct": {"A": {"b": "B"}, "B": {"a": ["A"]}}, "encode": {"1": "A", " +2": "B"},
          "decode": {"0010": {"x": [{"y": {"z": ["float"]}}]}, "10": "A"}})",
      R"({"struct": {}, "encode": {"1": {"v": []}}, "decode": null})",
  };
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    std::ofstream out(std::string(argv[1]) + "/seed-" + std::to_string(i), std::ios::binary);
    out << schemas[i];
    if (!out) return 1;
  }
  return 0;
}
