// CurlTransfer: one network transfer, the easy handle the transfer thread drives for a request.
//
// Internal to platform/web. The body and headers are gathered here on the transfer thread and
// published to the shared WebTransfer in one step when the transfer ends; only the progress
// counters are updated while it runs.
//
// Thread-safety: transfer thread only.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/web/web_transfer.h"

namespace kingdoms {

class CurlTransfer {
 public:
  // The easy handle for `transfer`, configured but not yet added to a multi handle; absent when
  // curl cannot make one.
  static std::unique_ptr<CurlTransfer> Create(std::shared_ptr<WebTransfer> transfer);

  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;
  // REQUIRES: the easy handle is no longer part of a multi handle.
  ~CurlTransfer();

  CURL* easy() const { return easy_; }
  WebTransfer& transfer() const { return *transfer_; }

  // Publishes the outcome once curl reports the transfer done with `code`.
  void Complete(CURLcode code);
  // Publishes a failure that curl did not report (the transport stopping, for one).
  void Fail(std::string error);

 private:
  CurlTransfer(std::shared_ptr<WebTransfer> transfer, CURL* easy);
  void Configure();

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);

  std::shared_ptr<WebTransfer> transfer_;
  CURL* easy_;
  curl_slist* requestHeaders_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string statusLine_;  // of the latest response, without CR/LF
  WebHeaders responseHeaders_;
  WebBytes body_;
};

}  // namespace kingdoms
