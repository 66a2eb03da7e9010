// For the tests of the message codec: a Lua function `same(a, b)` that compares two values deeply
// (tables key by key, both ways; everything else with ==).
#pragma once

namespace kingdoms::testing {

inline constexpr const char* kLuaSameFunction = R"(function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end)";

}  // namespace kingdoms::testing
