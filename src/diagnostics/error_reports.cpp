// The error-report collector of the logging facade.
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/logger.h"
#include "platform/android/android_sdk_helper.h"
#include "config/url_setting.h"
#include "platform/core/player.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

struct ReportState {
  std::vector<std::string> m_errorList;
  bool m_canTakeError = true;
  int counter = 0;
  std::unique_ptr<WebRequest> m_webClient;
  // The player whose frame loop watches the upload; m_isInit is "watched by the current player".
  int64_t watchingPlayer = 0;
};

ReportState& State() {
  static ReportState state;
  return state;
}

void OnUploadStringCompleted() { State().m_canTakeError = true; }

void PollUpload() {
  ReportState& s = State();
  if (s.m_webClient && s.m_webClient->IsDone()) {
    s.m_webClient.reset();
    OnUploadStringCompleted();
  }
}

// Registers the completion watch with the running player, once per player.
bool EnsureUploadWatch() {
  ReportState& s = State();
  Player* player = Player::CurrentOrNull();
  if (player == nullptr) return false;
  if (s.watchingPlayer != player->serial()) {
    s.watchingPlayer = player->serial();
    player->AddPhaseHook(Player::Phase::FrameStart, PollUpload);
  }
  return true;
}

}  // namespace

void Logger::AddError(std::string_view text) {
  if (!text.empty()) State().m_errorList.emplace_back(text);
}

void Logger::CheckReportError() {
  ReportState& s = State();
  EnsureUploadWatch();
  ++s.counter;
  if (s.counter % 5 == 0 && s.m_canTakeError) {
    DealWithReportError();
    if (s.counter > 1000) s.counter = 0;
  }
}

void Logger::DealWithReportError() {
  ReportState& s = State();
  if (s.m_errorList.empty()) return;
  s.m_canTakeError = false;
  s.counter = 0;
  std::string sb;
  for (const std::string& error : s.m_errorList) sb.append(error).append(" | \n");
  s.m_errorList.clear();
  SendToHttpSvr(sb);
}

void Logger::SendToHttpSvr(const std::string& text) {
  if (text.empty()) return;
  ReportState& s = State();
  const bool watched = EnsureUploadWatch();
  AndroidSDKHelper::AndroidLogcat("error " + text);
  if (URLSetting::REPORT_ERROR_URL.empty() || !watched) {
    // Nowhere to send it (or no frame loop to see it finish): the report is dropped and the
    // gate stays open for the next one.
    OnUploadStringCompleted();
    return;
  }
  s.m_webClient = std::make_unique<WebRequest>(HttpMethod::Post, URLSetting::REPORT_ERROR_URL,
                                               WebHeaders{{"Content-Type", "text/plain; charset=utf-8"}},
                                               WebBytes(text.begin(), text.end()));
  s.m_webClient->Send();
}

bool Logger::CanTakeError() { return State().m_canTakeError; }
int Logger::ReportCounter() { return State().counter; }
size_t Logger::WaitingErrorCount() { return State().m_errorList.size(); }

}  // namespace kingdoms
