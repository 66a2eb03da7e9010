// WebRequest: one asynchronous web request, polled by the thread that owns it.
//
// A request is built with its method, address, headers and body, optionally given time-outs, and
// started with Send(). The work happens on the process-wide transfer thread (web_transport.h); the
// owner polls IsDone() and DownloadProgress() and reads the result once done. Nothing is ever
// called back: every outcome is observed by polling, and never earlier than Send().
//
// Addresses: "http://" and "https://" go to the network (redirects are followed, to http and
// https only). An address that begins with a prefix registered in WebSchemeHandlers is served by
// that handler: "file://" always (file_scheme.h), "jar:file://" once the package reader has
// registered itself. Any other address finishes with the error "Unsupported address scheme: <s>"
// (or "Unsupported address: <address>" when it has no scheme at all).
//
// Results, meaningful once IsDone():
//   Error()         empty on success. A network failure gives the transport's message, such as
//                   "Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server";
//                   an HTTP status of 400 or more gives the status line as the server sent it, such
//                   as "HTTP/1.1 404 Not Found", and the body and headers of that answer stay
//                   readable. A request still in flight when the transport shuts down gives
//                   "Web transport shut down".
//   ResponseCode()  the status of the final HTTP answer; 0 when there was none (a network failure,
//                   a local address).
//   Bytes(), Text() the body (Text() decoded to UTF-8 from the character set the answer's
//                   Content-Type names, see response_text.h).
//   ResponseHeaders() the header lines of the final answer, in order.
// Before the request is done all of these are empty or 0.
//
// DownloadProgress(): 0 before the first byte; while running, the received fraction of the
// Content-Length the server announced, or 0 when it announced none; exactly 1 once done
// successfully. A failed request keeps the fraction it had reached (so an error answer whose body
// arrived in full reports 1, and a failure without an announced length reports 0).
//
// Dispose() may be called at any time, also while the request is in flight: it never waits. The
// transfer thread only ever holds the state it shares with the request, never the request itself,
// and drops an in-flight transfer once it sees it disposed. A disposed request is
// inert: IsDone() is true, Error() is "Request disposed" and everything else is empty. The
// destructor disposes.
//
// Thread-safety: a WebRequest is not thread-safe; one thread (the main thread in the runtime)
// builds, sends, polls and disposes it. Different requests may live on different threads.
// References returned by the accessors stay valid until Dispose() or destruction.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web_types.h"

namespace kingdoms {

class WebTransfer;
struct WebTransferResult;

enum class WebRequestState { NotStarted, InFlight, Done, Disposed };

class WebRequest {
 public:
  // `body` is sent with POST; a GET sends no body.
  WebRequest(HttpMethod method, std::string url, WebHeaders headers = {}, WebBytes body = {});
  ~WebRequest();

  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  WebRequest(WebRequest&& other) noexcept;
  WebRequest& operator=(WebRequest&& other) noexcept;  // disposes the request it replaces

  // Time allowed for connecting, and for the whole request; zero or less means the default (no
  // overall limit). Network addresses only. REQUIRES: not yet sent (later calls are ignored).
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  void SetTimeout(std::chrono::milliseconds timeout);

  // Starts the request. A second call, or a call after Dispose(), is logged and ignored.
  void Send();

  WebRequestState State() const;
  bool IsDone() const;
  float DownloadProgress() const;

  const std::string& Error() const;
  long ResponseCode() const;
  const WebBytes& Bytes() const;
  std::string Text() const;
  const WebHeaders& ResponseHeaders() const;
  // The first response header called `name` (compared without regard to case), if any.
  std::optional<std::string> ResponseHeader(std::string_view name) const;

  const std::string& Url() const;

  void Dispose();

 private:
  // The outcome when it has been published, otherwise nullptr.
  const WebTransferResult* FinishedResult() const;

  std::shared_ptr<WebTransfer> transfer_;  // null once disposed
  bool sent_ = false;
};

}  // namespace kingdoms
