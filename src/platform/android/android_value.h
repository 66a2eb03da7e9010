// The values that calls into the app's Android code take and give back: nothing (a "void" call),
// a 32-bit integer, a 64-bit integer, a float, a string or a byte array.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kingdoms {

using AndroidValue = std::variant<std::monostate, std::int32_t, std::int64_t, float, std::string,
                                  std::vector<std::uint8_t>>;
using AndroidArgs = std::vector<AndroidValue>;

}  // namespace kingdoms
