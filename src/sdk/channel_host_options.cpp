/*
 * Turns command-line options about the channel's user and steps into ChannelSettings. The user and
 * token are checked and stored first, then the step names are resolved and marked as failing or
 * refusing. The first problem ends the work with an error that names the option.
 */
#include "sdk/channel_host_options.h"

#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

Status SetSteps(const std::vector<std::string>& names, StepOutcome outcome, const char* option,
                ChannelSettings& settings) {
  // Names are applied in order up to the first unknown one; those before it stay set.
  for (const std::string& name : names) {
    const Result<ChannelStep> step = ChannelStepNamed(name);
    if (!step) return Status::Error(std::string(option) + ": " + step.error());
    settings.steps[*step].outcome = outcome;
  }
  return Status::Ok();
}

}  // namespace

Result<ChannelStep> ChannelStepNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, ChannelStep> kSteps[] = {
      {"init", ChannelStep::Init},     {"privacy", ChannelStep::Privacy},      {"login", ChannelStep::Login},
      {"logout", ChannelStep::Logout}, {"switch", ChannelStep::SwitchAccount}, {"exit", ChannelStep::Exit},
  };
  for (const auto& [stepName, step] : kSteps) {
    if (stepName == name) return step;
  }
  // The names in this message are written by hand, so a new row in kSteps has to be added here
  // too.
  return Status::Error("unknown step \"" + std::string(name) + "\" (init, privacy, login, logout, switch, exit)");
}

Status ApplyChannelHostOptions(const ChannelHostOptions& options, const char* tokenVariable,
                               ChannelSettings& settings) {
  ChannelUser user = settings.user.value_or(ChannelUser{});
  if (!options.user.empty()) {
    const size_t colon = options.user.find(':');
    // Both parts must be present: "7:", ":Ann" and "Ann" are rejected. Only the first colon
    // splits, so "7:Ann:Lee" gives id "7" and name "Ann:Lee".
    if (colon == 0 || colon == std::string::npos || colon + 1 == options.user.size()) {
      return Status::Error("--channel-user: expected ID:NAME");
    }
    user.id = options.user.substr(0, colon);
    user.name = options.user.substr(colon + 1);
  }
  if (!options.tokenFile.empty()) {
    const std::optional<std::string> text = ReadWholeFile(options.tokenFile);
    if (!text) return Status::Error("--channel-token-file: cannot read " + options.tokenFile);
    // Keeps the first line without its ending, so "abc\r\n" gives "abc". Without a line break, the
    // whole text is taken.
    user.token = text->substr(0, text->find_first_of("\r\n"));
    if (user.token.empty()) return Status::Error("--channel-token-file: the first line is empty");
  } else if (tokenVariable != nullptr) {
    user.token = tokenVariable;
  }
  // Reached only when user and token were accepted, so an error above leaves the settings as they
  // were.
  settings.user = user;
  if (Status failed = SetSteps(options.failSteps, StepOutcome::Fail, "--channel-fail", settings); !failed) {
    return failed;
  }
  // Runs after the failing steps, so a step named in both lists ends up as Refuse.
  return SetSteps(options.refuseSteps, StepOutcome::Refuse, "--channel-refuse", settings);
}

}  // namespace kingdoms
