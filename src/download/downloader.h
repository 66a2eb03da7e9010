// Downloader: fetches large files over HTTP on a thread of its own, resuming interrupted jobs.
//
// The bytes received so far are kept in savePath + ".temp"; while that file exists its length is
// the offset from which the next attempt continues with "Range: bytes=N-". The file is renamed to
// savePath only once it is complete, so the last progress report (current == total) comes after
// the file is in place. The body is written block by block (16384 bytes at most), never held
// whole in memory.
//
// Time-outs: TimeOutWait (5000 ms) to obtain the response, ReadWriteTimeOut (2000 ms) for any one
// read from it. There are no retries: a new call resumes from the temporary file.
//
// Answers that would garble the file are not appended: a server that ignores the range and sends
// the whole file (200) restarts the file from byte 0; a 206 whose Content-Range does not start at
// the offset fails; a 416 for a temporary file that already holds the whole file completes it. A
// response without an announced length fails (its total can never be reached).
//
// Failures (no connection, a time-out, a status of 400 or more, a refused range, a file-system
// error, a failed size request in a batch) call the error callback and log "下载出错：" + the
// reason; nothing escapes the thread. Setting a unit's `stop` ends its job silently before the
// next write; the temporary file keeps what was received.
//
// Thread-safety: callbacks run on the download thread. `stop` is the only field of a unit that
// may change once its job started. Every call starts one thread; the process keeps those threads
// until their jobs end (WaitForAll joins them at an orderly exit).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/status.h"

namespace kingdoms {

class Downloader {
 public:
  struct DownloadUnit {
    DownloadUnit(std::string url, std::string path) : downUrl(std::move(url)), savePath(std::move(path)) {}
    const std::string downUrl;
    const std::string savePath;
    std::atomic<bool> stop{false};
  };
  using Unit = std::shared_ptr<DownloadUnit>;
  using Progress = std::function<void(std::int64_t currentSize, std::int64_t totalSize)>;
  using BatchProgress = std::function<void(std::int64_t currentSize, std::int64_t totalSize, const Unit& unit)>;
  using Failure = std::function<void(const Unit& unit)>;

  static constexpr int oneReadLen = 16384;
  static constexpr int ReadWriteTimeOut = 2000;
  static constexpr int TimeOutWait = 5000;

  // A started job; Wait() blocks until it has ended. Dropping it does not stop the job.
  class Job {
   public:
    void Wait() const;

   private:
    friend class Downloader;
    struct State;
    std::shared_ptr<State> state_;
  };

  static Job SingleDownload(Unit downUnit, Progress callback, Failure errorCallback);
  static Job BatchDownload(std::vector<Unit> list, BatchProgress callback, Failure errorCallback);
  // The length the server announces for `url` (a HEAD request with the same time-outs).
  static Result<std::int64_t> GetWebFileSize(const std::string& url);

  // Waits until every job started so far has ended.
  static void WaitForAll();

 private:
  static Job Start(std::function<void()> work);
};

}  // namespace kingdoms
