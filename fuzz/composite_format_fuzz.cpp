// Composite formats from raw text against arguments of every kind: formatting never crashes
// and either fails as a whole or gives text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "diagnostics/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kingdoms;
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  const std::string text = "三国";
  const FormatArg args[] = {FormatArg(-5),
                            FormatArg(std::numeric_limits<std::int64_t>::min()),
                            FormatArg(std::uint64_t{18446744073709551615u}),
                            FormatArg(2.5),
                            FormatArg(0.1f),
                            FormatArg(std::nan("")),
                            FormatArg(-std::numeric_limits<double>::infinity()),
                            FormatArg(1e308),
                            FormatArg(true),
                            FormatArg(text),
                            FormatArg(nullptr)};
  (void)FormatComposite(format, args);
  (void)FormatComposite(format, {});
  return 0;
}
