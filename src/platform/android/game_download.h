// GameDownload: the application package download that the Android-code stand-in runs for
// "DownloadGame": one GET of the given address into a file, watched every frame on the main
// thread.
//
// While the transfer runs it sends "DownloadGameProgressValueChangeCallback" with the received
// percentage (a decimal integer from 0 to 100) each frame in which that figure changed; at the
// end it writes the body into place (atomically) and sends "DownloadGameCallback" with the result
// code: "0" success, "1" the transfer failed, "2" the file could not be written. Messages go to
// "AndroidSDKListener" (android_messages.h). Dropping the last reference to a download stops it
// silently.
//
// Thread-safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/web/web_request.h"

namespace kingdoms {

class GameDownload : public std::enable_shared_from_this<GameDownload> {
 public:
  static constexpr const char* kSucceeded = "0";
  static constexpr const char* kTransferFailed = "1";
  static constexpr const char* kWriteFailed = "2";

  // Sends the request and watches it from the next frame on; without a player it is not watched
  // (a warning) and never reports.
  static std::shared_ptr<GameDownload> Start(std::string url, std::string savePath);

  const std::string& savePath() const { return savePath_; }
  bool done() const { return done_; }
  bool succeeded() const { return succeeded_; }

  GameDownload(std::string url, std::string savePath);

 private:
  void WatchNextFrame();
  void Watch();
  void Finish();

  WebRequest request_;
  std::string savePath_;
  int sentPercent_ = -1;
  bool done_ = false;
  bool succeeded_ = false;
};

}  // namespace kingdoms
