/*
 * Checks a named JSON report and passes it to the virtual slot of that name. Receive parses the
 * text, reads the members through Member, and makes the slot call after the members it needs have
 * been found. Faults end in Ignore, which logs the report's name and the fault, and no slot is
 * called.
 */
#include "platform/channel/channel_listener.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

#include "platform/device/platform_log.h"

namespace kingdoms {
namespace {

void Ignore(std::string_view method, std::string_view fault) {
  PlatformLog::Write(LogType::Warning,
                     "Channel report \"" + std::string(method) + "\" ignored: " + std::string(fault));
}

// The string member `name` of `report`; logs and answers nothing when it is missing or not text.
std::optional<std::string> Member(const nlohmann::json& report, std::string_view method, const char* name) {
  const auto it = report.find(name);
  if (it == report.end()) {
    Ignore(method, std::string("it lacks \"") + name + "\"");
    return std::nullopt;
  }
  if (!it->is_string()) {
    Ignore(method, std::string("\"") + name + "\" is not a text");
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

void ChannelListener::Receive(std::string_view method, std::string_view json) {
  // With exceptions off, a text that does not parse yields a discarded value, which is not an
  // object, so the next test covers both broken text and other JSON types.
  const nlohmann::json report = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!report.is_object()) {
    Ignore(method, "its text is not a JSON object");
    return;
  }
  // Read before the name is compared, so an unknown report without "msg" is logged for the missing
  // member.
  const std::optional<std::string> msg = Member(report, method, "msg");
  if (!msg) return;

  if (method == "onLoginSuccess" || method == "onSwitchAccountSuccess") {
    ChannelLogin login;
    login.msg = *msg;
    // Pairs each member name with the field it fills. The loop returns at the first bad member, so
    // a slot does not receive a half-filled login.
    const std::array<std::pair<const char*, std::string*>, 3> members = {
        {{"userId", &login.userId}, {"userToken", &login.userToken}, {"userName", &login.userName}}};
    for (const auto& [name, target] : members) {
      std::optional<std::string> value = Member(report, method, name);
      if (!value) return;
      *target = std::move(*value);
    }
    if (method == "onLoginSuccess") {
      onLoginSuccess(login);
    } else {
      onSwitchAccountSuccess(login);
    }
  } else if (method == "onInitSuccess") {
    onInitSuccess();
  } else if (method == "onInitFailed") {
    onInitFailed({*msg});
  } else if (method == "onLoginFailed") {
    onLoginFailed({*msg});
  } else if (method == "onLogoutSuccess") {
    onLogoutSuccess();
  } else if (method == "onSucceed") {
    onSucceed(*msg);
  } else if (method == "onFailed") {
    onFailed(*msg);
  } else if (method == "onExitSuccess") {
    onExitSuccess();
  } else if (method == "onPrivaceAgree") {
    onPrivaceAgree();
  } else if (method == "onPrivaceRefuse") {
    onPrivaceRefuse();
  } else if (method == "onCallbackSuccess") {
    onCallbackSuccess(*msg);
  } else if (method == "onCallbackFaild") {
    onCallbackFaild(*msg);
  } else {
    // Names are compared exactly, including case and spelling, so a new slot needs its own branch
    // above.
    Ignore(method, "no listener slot has that name");
  }
}

}  // namespace kingdoms
