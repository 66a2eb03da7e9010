/*
 * Reads a whole font file into memory and opens it as a font, ending the process with a hint on
 * stderr when that fails.
 */
#include "platform/text/text_test_fonts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace kingdoms::testing {

std::shared_ptr<DynamicFont> OpenFontFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no bytes here, without an error of its own.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto font = DynamicFont::Open(path, SharedBytes::FromVector(std::move(bytes)));
  if (!font.ok()) {
    std::fprintf(stderr, "cannot open the test font %s (%s); run scripts/bootstrap\n", path.c_str(),
                 font.error().c_str());
    std::abort();
  }
  return font.value();
}

}  // namespace kingdoms::testing
