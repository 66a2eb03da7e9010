#include "platform/web/web_request.h"

#include <algorithm>
#include <utility>

#include "platform/device/platform_log.h"
#include "platform/web/ascii_text.h"
#include "platform/web/response_text.h"
#include "platform/web/web_scheme_handlers.h"
#include "platform/web/web_transfer.h"
#include "platform/web/web_transport.h"

namespace kingdoms {
namespace {

const std::string kEmptyText;
const std::string kDisposedError = "Request disposed";
const WebBytes kNoBytes;
const WebHeaders kNoHeaders;

bool IsNetworkAddress(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string UnsupportedAddressError(std::string_view url) {
  const std::size_t schemeEnd = url.find(':');
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
    return "Unsupported address: " + std::string(url);
  }
  // Only the scheme: the rest of an address may carry credentials.
  return "Unsupported address scheme: " + std::string(url.substr(0, schemeEnd));
}

// Header text goes onto the wire as it stands, so a line break in it would add header lines (or
// a whole request) that the caller never asked for.
std::optional<std::string> InvalidHeaderError(const WebHeaders& headers) {
  for (const auto& [name, value] : headers) {
    const bool badName = name.empty() || name.find_first_of(":\r\n") != std::string::npos;
    if (badName || value.find_first_of("\r\n") != std::string::npos) {
      return "Invalid request header: " + name.substr(0, name.find_first_of("\r\n"));
    }
  }
  return std::nullopt;
}

}  // namespace

WebRequest::WebRequest(HttpMethod method, std::string url, WebHeaders headers, WebBytes body)
    : transfer_(std::make_shared<WebTransfer>(WebTransferSpec{
          .method = method, .url = std::move(url), .headers = std::move(headers), .body = std::move(body)})) {}

WebRequest::~WebRequest() { Dispose(); }

WebRequest::WebRequest(WebRequest&& other) noexcept
    : transfer_(std::move(other.transfer_)), sent_(other.sent_) {}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    Dispose();
    transfer_ = std::move(other.transfer_);
    sent_ = other.sent_;
  }
  return *this;
}

void WebRequest::SetConnectTimeout(std::chrono::milliseconds timeout) {
  if (transfer_ && !sent_) transfer_->spec.connectTimeout = std::max(timeout, std::chrono::milliseconds(0));
}

void WebRequest::SetTimeout(std::chrono::milliseconds timeout) {
  if (transfer_ && !sent_) transfer_->spec.totalTimeout = std::max(timeout, std::chrono::milliseconds(0));
}

void WebRequest::Send() {
  if (!transfer_ || sent_) {
    PlatformLog::Write(LogType::Warning, "WebRequest.Send: the request was already sent or disposed");
    return;
  }
  sent_ = true;
  const std::string& url = transfer_->spec.url;
  if (std::optional<std::string> error = InvalidHeaderError(transfer_->spec.headers)) {
    transfer_->Finish(FailedResult(std::move(*error)));
  } else if (IsNetworkAddress(url)) {
    WebTransport::Submit(transfer_);
  } else if (SchemeHandler handler = WebSchemeHandlers::Find(url)) {
    WebTransport::Submit(transfer_, std::move(handler));
  } else {
    transfer_->Finish(FailedResult(UnsupportedAddressError(url)));
  }
}

WebRequestState WebRequest::State() const {
  if (!transfer_) return WebRequestState::Disposed;
  if (!sent_) return WebRequestState::NotStarted;
  return transfer_->IsDone() ? WebRequestState::Done : WebRequestState::InFlight;
}

bool WebRequest::IsDone() const {
  const WebRequestState state = State();
  return state == WebRequestState::Done || state == WebRequestState::Disposed;
}

float WebRequest::DownloadProgress() const {
  if (!transfer_ || !sent_) return 0.0f;
  if (const WebTransferResult* result = FinishedResult(); result != nullptr && result->error.empty()) {
    return 1.0f;
  }
  const std::int64_t expected = transfer_->expectedBytes.load(std::memory_order_relaxed);
  const std::int64_t received = transfer_->receivedBytes.load(std::memory_order_relaxed);
  if (expected <= 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(received) / static_cast<double>(expected)));
}

const std::string& WebRequest::Error() const {
  if (!transfer_) return kDisposedError;
  const WebTransferResult* result = FinishedResult();
  return result != nullptr ? result->error : kEmptyText;
}

long WebRequest::ResponseCode() const {
  const WebTransferResult* result = FinishedResult();
  return result != nullptr ? result->responseCode : 0;
}

const WebBytes& WebRequest::Bytes() const {
  const WebTransferResult* result = FinishedResult();
  return result != nullptr ? result->bytes : kNoBytes;
}

std::string WebRequest::Text() const { return DecodeResponseText(Bytes(), ResponseHeader("Content-Type").value_or("")); }

const WebHeaders& WebRequest::ResponseHeaders() const {
  const WebTransferResult* result = FinishedResult();
  return result != nullptr ? result->headers : kNoHeaders;
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
  for (const auto& [headerName, value] : ResponseHeaders()) {
    if (EqualsNoCase(headerName, name)) return value;
  }
  return std::nullopt;
}

const std::string& WebRequest::Url() const { return transfer_ ? transfer_->spec.url : kEmptyText; }

void WebRequest::Dispose() {
  if (!transfer_) return;
  const bool inFlight = sent_ && !transfer_->IsDone();
  if (inFlight) {
    transfer_->cancelled.store(true);
    WebTransport::Wake();
  }
  transfer_.reset();
}

const WebTransferResult* WebRequest::FinishedResult() const {
  if (!transfer_ || !sent_ || !transfer_->IsDone()) return nullptr;
  return &transfer_->Result();
}

}  // namespace kingdoms
