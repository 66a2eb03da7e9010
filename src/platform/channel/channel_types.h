// The records and switches that pass between the game and the channel SDK plugin: the logged-in
// user, the role record of role reports, the share record, the tool-bar positions, the plugin's
// function codes, and the steps a host or a test can make fail, refuse or answer late.
#pragma once

#include <string>

namespace kingdoms {

struct ChannelUser {
  std::string id;
  std::string name;
  // Secret: never written to a log, a report text or a display.
  std::string token;
};

// What the plugin's role reports carry.
struct ChannelRoleRecord {
  std::string roleName;
  std::string roleId;
  std::string roleLevel;
  std::string serverName;
  std::string serverId;
  std::string roleCreateTime;
  std::string roleBalance;
  std::string partyId;
  std::string partyName;
  std::string vipLevel;
  std::string roleGender;
  std::string professionId;
  std::string partyRoleId;
  std::string rolePower;
  std::string profession;
  std::string partyRoleName;
  std::string friendList;

  bool operator==(const ChannelRoleRecord&) const = default;
};

struct ChannelShareRecord {
  std::string title;
  std::string content;
  std::string url;
  std::string imagePath;
};

// Where the floating tool bar sits.
enum class ToolBarPlace : int { TopLeft = 1, TopRight = 2, MiddleLeft = 3, MiddleRight = 4, BottomLeft = 5, BottomRight = 6 };

// Optional functions a channel may offer.
enum class ChannelFunction : int { Exit = 1, Logout = 2, SwitchAccount = 3, UserCenter = 4, Share = 5 };

// The steps whose outcome the host or a test chooses.
enum class ChannelStep : int { Init, Privacy, Login, Logout, SwitchAccount, Exit };

enum class StepOutcome : int {
  Succeed,
  Fail,    // the step fails (the failure report of the step)
  Refuse,  // the user declines (privacy refused, login or exit cancelled)
};

struct StepBehaviour {
  StepOutcome outcome = StepOutcome::Succeed;
  // Frames after the call in which the report arrives; at least 1 (reports never arrive during
  // the call that caused them).
  int delayFrames = 1;
};

}  // namespace kingdoms
