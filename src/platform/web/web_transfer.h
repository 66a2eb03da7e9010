// WebTransfer: the state one web request shares with the transfer thread.
//
// Internal to platform/web. The request object and the transfer thread each hold a shared_ptr,
// so the transfer thread only ever writes into memory it co-owns; a request that is disposed
// merely drops its reference and raises `cancelled`.
//
// Thread-safety: `spec` is written by the owning request before it is submitted and only read
// afterwards. The progress counters are atomics. The result is written once by Finish and read
// only after IsDone() returned true (the release/acquire pair on the done flag orders them).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/web/web_types.h"

namespace kingdoms {

struct WebTransferSpec {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  WebHeaders headers;
  WebBytes body;
  std::chrono::milliseconds connectTimeout{0};  // 0: the transport's default
  std::chrono::milliseconds totalTimeout{0};    // 0: no limit
};

struct WebTransferResult {
  std::string error;      // empty on success
  long responseCode = 0;  // 0 when there was no HTTP exchange
  WebHeaders headers;
  WebBytes bytes;
};

inline WebTransferResult FailedResult(std::string error) {
  WebTransferResult result;
  result.error = std::move(error);
  return result;
}

class WebTransfer {
 public:
  explicit WebTransfer(WebTransferSpec transferSpec) : spec(std::move(transferSpec)) {}
  WebTransfer(const WebTransfer&) = delete;
  WebTransfer& operator=(const WebTransfer&) = delete;

  WebTransferSpec spec;

  std::atomic<bool> cancelled{false};
  std::atomic<std::int64_t> receivedBytes{0};
  std::atomic<std::int64_t> expectedBytes{-1};  // -1: length unknown

  // Publishes the result. REQUIRES: called once.
  void Finish(WebTransferResult result) {
    result_ = std::move(result);
    done_.store(true, std::memory_order_release);
  }
  bool IsDone() const { return done_.load(std::memory_order_acquire); }
  // REQUIRES: IsDone().
  const WebTransferResult& Result() const { return result_; }

 private:
  std::atomic<bool> done_{false};
  WebTransferResult result_;
};

}  // namespace kingdoms
