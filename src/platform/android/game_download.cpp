/*
 * Polls one request from the player's frame loop and turns its state into messages. Start sends
 * the request, then each Watch either finishes or posts the next Watch, so at most one is queued
 * at a time. Finish runs once, because it posts nothing further.
 */
#include "platform/android/game_download.h"

#include "platform/android/android_files.h"
#include "platform/android/android_messages.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms {

GameDownload::GameDownload(std::string url, std::string savePath)
    : request_(HttpMethod::Get, std::move(url)), savePath_(std::move(savePath)) {}

std::shared_ptr<GameDownload> GameDownload::Start(std::string url, std::string savePath) {
  auto download = std::make_shared<GameDownload>(std::move(url), std::move(savePath));
  download->request_.Send();
  // Not done in the constructor, because weak_from_this needs the shared_ptr that make_shared has
  // yet to set up.
  download->WatchNextFrame();
  return download;
}

void GameDownload::WatchNextFrame() {
  Player* player = Player::CurrentOrNull();
  if (player == nullptr) {
    PlatformLog::Write(LogType::Warning, "DownloadGame " + request_.Url() + ": no player to watch it");
    return;
  }
  // A weak reference keeps the queued call from prolonging the download's life.
  player->Post([weak = weak_from_this()] {
    if (const std::shared_ptr<GameDownload> self = weak.lock()) self->Watch();
  });
}

void GameDownload::Watch() {
  if (request_.IsDone()) {
    Finish();
    return;
  }
  // Cuts off the fraction: 0.429 gives 42. The starting value of -1 lets a first 0 be sent.
  const int percent = static_cast<int>(request_.DownloadProgress() * 100);
  if (percent != sentPercent_) {
    sentPercent_ = percent;
    SendAndroidMessage(kAndroidListenerObject, "DownloadGameProgressValueChangeCallback", std::to_string(percent));
  }
  WatchNextFrame();
}

void GameDownload::Finish() {
  done_ = true;
  const char* code = kSucceeded;
  if (!request_.Error().empty()) {
    PlatformLog::Write(LogType::Warning, "DownloadGame " + request_.Url() + " failed: " + request_.Error());
    code = kTransferFailed;
  } else if (const Status written = WriteFileAtomically(savePath_, request_.Bytes()); !written) {
    PlatformLog::Write(LogType::Warning, "DownloadGame: " + written.Describe());
    code = kWriteFailed;
  } else {
    succeeded_ = true;
    // Sends the final 100 unless Watch already did, ahead of the result message.
    if (sentPercent_ != 100) {
      SendAndroidMessage(kAndroidListenerObject, "DownloadGameProgressValueChangeCallback", "100");
    }
  }
  SendAndroidMessage(kAndroidListenerObject, "DownloadGameCallback", code);
}

}  // namespace kingdoms
