// Value types shared by the web request, its transfer thread and the address-scheme handlers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kingdoms {

enum class HttpMethod { Get, Post };

// Header lines in the order they were given or received; names may repeat.
using WebHeaders = std::vector<std::pair<std::string, std::string>>;

using WebBytes = std::vector<std::uint8_t>;

}  // namespace kingdoms
