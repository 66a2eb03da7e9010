// The channel plugin's reports: the first byte picks the report's name, the rest is its text.
// Every input must be taken or refused without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/channel/channel_listener.h"
#include "platform/device/platform_log.h"

namespace {

constexpr std::string_view kReports[] = {
    "onInitSuccess",  "onInitFailed", "onLoginSuccess",  "onSwitchAccountSuccess", "onLoginFailed",
    "onLogoutSuccess", "onSucceed",   "onFailed",        "onExitSuccess",          "onPrivaceAgree",
    "onPrivaceRefuse", "onCallbackSuccess", "onCallbackFaild", "onUnknown",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    kingdoms::PlatformLog::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  kingdoms::ChannelListener listener;
  listener.Receive(kReports[data[0] % std::size(kReports)],
                   std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
