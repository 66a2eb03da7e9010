/*
 * Runs web transfers on a background thread that is created when first needed and can be stopped
 * and created again. Submit queues a job under mutex_ and wakes the poll. Run then takes the whole
 * queue: a job with a local handler is finished in place, while a network job sits in active_,
 * keyed by its curl handle, until curl reports it done or it is cancelled. gThreadMutex decides
 * which thread object callers reach, and mutex_ guards that object's queue and stop flag; Submit
 * takes them in that order.
 */
#include "platform/web/web_transport.h"

#include <curl/curl.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/device/platform_log.h"
#include "platform/web/curl_transfer.h"

namespace kingdoms {
namespace {

constexpr char kShutDownError[] = "Web transport shut down";
// curl wakes the poll earlier for its own time-outs; this only bounds an idle wait.
constexpr int kIdlePollMilliseconds = 1000;

struct Job {
  std::shared_ptr<WebTransfer> transfer;
  SchemeHandler localHandler;
};

class TransferThread {
 public:
  TransferThread() : multi_(curl_multi_init()) {
    if (multi_ == nullptr) PlatformLog::Write(LogType::Error, "WebTransport: curl_multi_init failed");
    thread_ = std::thread([this] { Run(); });
  }

  TransferThread(const TransferThread&) = delete;
  TransferThread& operator=(const TransferThread&) = delete;

  ~TransferThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // Without the wake-up the join could wait out an idle poll. The multi handle is cleaned up
    // only after the join, since Run uses it to the end.
    Wake();
    thread_.join();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  void Submit(Job job) {
    // Run returns at once without a multi handle, so a queued job would never finish; it gets its
    // error here instead.
    if (multi_ == nullptr) {
      job.transfer->Finish(FailedResult("Web transport unavailable"));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(job));
    }
    Wake();
  }

  void Wake() {
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

 private:
  void Run() {
    if (multi_ == nullptr) return;
    for (;;) {
      std::vector<Job> incoming;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        incoming.swap(pending_);
      }
      for (Job& job : incoming) Begin(std::move(job));
      DropCancelled();
      int running = 0;
      curl_multi_perform(multi_, &running);
      CollectFinished();
      // A wake-up sent since the queue was taken makes this poll return at once, so a job queued
      // meanwhile does not wait for the time-out.
      curl_multi_poll(multi_, nullptr, 0, kIdlePollMilliseconds, nullptr);
    }
    FailEverything();
  }

  void Begin(Job job) {
    WebTransfer& transfer = *job.transfer;
    if (transfer.cancelled.load()) return;
    if (job.localHandler) {
      ServeLocally(transfer, job.localHandler);
      return;
    }
    std::unique_ptr<CurlTransfer> curl = CurlTransfer::Create(job.transfer);
    if (curl == nullptr) {
      transfer.Finish(FailedResult("Cannot create a network transfer"));
      return;
    }
    if (curl_multi_add_handle(multi_, curl->easy()) != CURLM_OK) {
      curl->Fail("Cannot start a network transfer");
      return;
    }
    CURL* easy = curl->easy();
    active_.emplace(easy, std::move(curl));
  }

  static void ServeLocally(WebTransfer& transfer, const SchemeHandler& handler) {
    Result<WebBytes> response = CallSchemeHandler(handler, transfer.spec.url);
    WebTransferResult result;
    if (response.ok()) {
      // The size is read before the bytes are moved away. Both counters are set before Finish, so
      // whoever sees the transfer done also sees its full progress.
      const auto size = static_cast<std::int64_t>(response->size());
      transfer.expectedBytes.store(size);
      transfer.receivedBytes.store(size);
      result.bytes = std::move(response).value();
    } else {
      result.error = response.error();
    }
    transfer.Finish(std::move(result));
  }

  void DropCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (it->second->transfer().cancelled.load()) {
        curl_multi_remove_handle(multi_, it->first);
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // Handle and code are copied out first, because the message is no longer valid once
      // curl_multi_remove_handle is called.
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      const auto it = active_.find(easy);
      if (it == active_.end()) continue;
      it->second->Complete(code);
      curl_multi_remove_handle(multi_, easy);
      active_.erase(it);
    }
  }

  void FailEverything() {
    for (auto& [easy, curl] : active_) {
      curl_multi_remove_handle(multi_, easy);
      curl->Fail(kShutDownError);
    }
    active_.clear();
    std::lock_guard lock(mutex_);
    for (Job& job : pending_) job.transfer->Finish(FailedResult(kShutDownError));
    pending_.clear();
  }

  CURLM* const multi_;
  std::mutex mutex_;
  bool stopping_ = false;      // guarded by mutex_
  std::vector<Job> pending_;   // guarded by mutex_
  std::unordered_map<CURL*, std::unique_ptr<CurlTransfer>> active_;  // transfer thread only
  std::thread thread_;
};

// Both stay valid through static destruction, so a request disposed that late is still safe.
constinit std::mutex gThreadMutex;
constinit TransferThread* gThread = nullptr;  // guarded by gThreadMutex

// REQUIRES: the caller holds gThreadMutex. curl's global set-up must come before curl_multi_init
// in the constructor, and the once flag keeps a restart after Shutdown from repeating it or the
// exit hook.
TransferThread& RunningThread() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit([] { WebTransport::Shutdown(); });
  });
  if (gThread == nullptr) gThread = new TransferThread();
  return *gThread;
}

}  // namespace

void WebTransport::Submit(std::shared_ptr<WebTransfer> transfer, SchemeHandler localHandler) {
  std::lock_guard lock(gThreadMutex);
  RunningThread().Submit(Job{std::move(transfer), std::move(localHandler)});
}

void WebTransport::Wake() {
  std::lock_guard lock(gThreadMutex);
  if (gThread != nullptr) gThread->Wake();
}

void WebTransport::Shutdown() {
  TransferThread* stopping = nullptr;
  {
    std::lock_guard lock(gThreadMutex);
    // Once swapped out, the thread object cannot be reached by Submit or Wake. The delete joins
    // the thread outside the lock, because a running handler may itself call Submit or Wake and
    // would otherwise deadlock.
    std::swap(stopping, gThread);
  }
  delete stopping;
}

}  // namespace kingdoms
