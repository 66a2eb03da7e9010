// What a host's command line and environment say about the channel stand-in: the user that logs
// in and the steps that fail or are refused. The login token never comes from a command line
// (where every user of the machine can read it): it comes from an environment variable or from
// the first line of a file.
//
// Thread-safety: the functions are pure, except ApplyChannelHostOptions, which writes the
// settings it is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/channel/channel_plugin.h"

namespace kingdoms {

inline constexpr const char* kChannelTokenVariable = "KINGDOMS_CHANNEL_TOKEN";

struct ChannelHostOptions {
  std::string user;       // "ID:NAME"; empty: the stand-in's default user
  std::string tokenFile;  // empty: the environment variable, or a fresh token per login
  std::vector<std::string> failSteps;
  std::vector<std::string> refuseSteps;
};

// "init", "privacy", "login", "logout", "switch", "exit".
Result<ChannelStep> ChannelStepNamed(std::string_view name);

// Sets the user, the token (`tokenVariable` is the environment variable's value, null when it
// is not set) and the step outcomes. An error names the option at fault; the settings may then
// be partly set.
Status ApplyChannelHostOptions(const ChannelHostOptions& options, const char* tokenVariable,
                               ChannelSettings& settings);

}  // namespace kingdoms
