// The version file, the start-up configuration lines, the remote version and the update list:
// texts that arrive from the content server and the data folder. Each must parse or be refused
// without crashing, a rewrite must keep every other line, and a pack selection must only name
// lines of the list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/game_version.h"
#include "launch/launch_content.h"
#include "platform/device/platform_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kingdoms::PlatformLog::SetEchoToStderr(false);
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)kingdoms::version_file::Parse(text);
  // A rewrite keeps the number of lines and every line that does not start with the key.
  const std::string rewritten = kingdoms::version_file::ReplaceLinesStartingWith(text, "Extends=", "4");
  std::string_view before = text;
  std::string_view after = rewritten;
  for (;;) {
    const std::size_t b = before.find('\n');
    const std::size_t a = after.find('\n');
    const std::string_view lineBefore = before.substr(0, b);
    const std::string_view lineAfter = after.substr(0, a);
    if (lineBefore.starts_with("Extends=") ? lineAfter != "Extends=4" : lineAfter != lineBefore) __builtin_trap();
    if ((b == std::string_view::npos) != (a == std::string_view::npos)) __builtin_trap();
    if (b == std::string_view::npos) break;
    before.remove_prefix(b + 1);
    after.remove_prefix(a + 1);
  }

  const std::vector<std::string> lines = kingdoms::version_file::Lines(text);
  if (lines.size() >= 2) (void)kingdoms::GameVersion::IsLess(lines[0], lines[1]);
  auto packs = kingdoms::LaunchContent::SelectPacks(text, "1.0.0.1", "1.0.0.9", "http://cdn/");
  if (packs.ok()) {
    for (const auto& [target, address] : *packs) {
      if (address.rfind("http://cdn/", 0) != 0 || address.find(target) == std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
