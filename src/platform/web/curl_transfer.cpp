/*
 * Runs one HTTP request through a libcurl easy handle and hands the outcome to the shared
 * WebTransfer. Create makes the handle and Configure copies the request's settings into it; curl
 * then calls OnHeader and OnBody with this object as their user pointer. Complete and Fail both
 * end in WebTransfer::Finish. Complete moves the gathered headers and body out, so it is meant to
 * run once, after the last callback.
 */
#include "platform/web/curl_transfer.h"

#include <string_view>
#include <utility>

namespace kingdoms {
namespace {

// A longer chain ends the transfer with a curl error, which Complete reports like any other.
constexpr long kMaxRedirects = 10;

// The result is a view into the caller's buffer. A header line of just CR LF becomes empty, which
// is how OnHeader recognises the end of a header block.
std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// On a null return Finish has not been called, so reporting the failure is left to the caller.
std::unique_ptr<CurlTransfer> CurlTransfer::Create(std::shared_ptr<WebTransfer> transfer) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return nullptr;
  std::unique_ptr<CurlTransfer> created(new CurlTransfer(std::move(transfer), easy));
  created->Configure();
  return created;
}

CurlTransfer::CurlTransfer(std::shared_ptr<WebTransfer> transfer, CURL* easy)
    : transfer_(std::move(transfer)), easy_(easy) {}

CurlTransfer::~CurlTransfer() {
  // The handle goes first because curl keeps a pointer to the header list and does not copy it.
  curl_easy_cleanup(easy_);
  curl_slist_free_all(requestHeaders_);
}

void CurlTransfer::Configure() {
  const WebTransferSpec& spec = transfer_->spec;
  curl_easy_setopt(easy_, CURLOPT_URL, spec.url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // curl keeps this pointer, and the callback pointers below, for the life of the handle, so the
  // object must stay at one address.
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
  // Only the network schemes, also after a redirect: a server must not be able to point a
  // request at a local file.
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  // A timeout of zero or less leaves curl's own default in place.
  if (spec.connectTimeout.count() > 0) {
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(spec.connectTimeout.count()));
  }
  if (spec.totalTimeout.count() > 0) {
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(spec.totalTimeout.count()));
  }

  if (spec.method == HttpMethod::Post) {
    // The body lives in the shared transfer, which this object keeps alive.
    const char* body = spec.body.empty() ? "" : reinterpret_cast<const char*>(spec.body.data());
    // The explicit size lets the body contain NUL bytes; without it curl would measure with
    // strlen. An empty body passes "" because a null pointer would make curl ask a read callback
    // for the data.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body);
  }

  for (const auto& [name, value] : spec.headers) {
    // "Name:" would remove a header in curl; "Name;" is its form for a header with no value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // curl copies the string, so the local line may go out of scope.
    requestHeaders_ = curl_slist_append(requestHeaders_, line.c_str());
  }
  if (requestHeaders_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, requestHeaders_);
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const std::size_t length = size * count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  transfer->body_.insert(transfer->body_.end(), bytes, bytes + length);
  // Relaxed order is enough for a progress number: the bytes themselves are handed over through
  // Finish.
  transfer->transfer_->receivedBytes.fetch_add(static_cast<std::int64_t>(length), std::memory_order_relaxed);
  // Returning any other count would make curl abort the transfer. The same holds for OnHeader.
  return length;
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const std::size_t length = size * count;
  const std::string_view line = TrimLineEnd(std::string_view(data, length));
  if (line.starts_with("HTTP/")) {
    // A new response begins (after an interim 1xx answer or a redirect): forget the previous one.
    transfer->statusLine_ = line;
    transfer->responseHeaders_.clear();
    transfer->transfer_->expectedBytes.store(-1, std::memory_order_relaxed);
  } else if (line.empty()) {
    // The blank line closes the header block, so curl now knows the announced length. It stays -1
    // when the server named none, as with a chunked answer.
    curl_off_t contentLength = -1;
    curl_easy_getinfo(transfer->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    transfer->transfer_->expectedBytes.store(contentLength, std::memory_order_relaxed);
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    transfer->responseHeaders_.emplace_back(TrimSpaces(line.substr(0, colon)),
                                            TrimSpaces(line.substr(colon + 1)));
  }
  return length;
}

void CurlTransfer::Complete(CURLcode code) {
  WebTransferResult result;
  // Stays 0 when no response arrived, for example after a failed connection.
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &result.responseCode);
  if (code != CURLE_OK) {
    // The error buffer holds the more detailed message, but curl may leave it empty; the general
    // text for the code then stands in.
    result.error = errorBuffer_[0] != '\0' ? std::string(TrimLineEnd(errorBuffer_)) : curl_easy_strerror(code);
  } else if (result.responseCode >= 400) {
    // curl counts a 404 as a successful transfer, so the HTTP failure is recognised here. The
    // headers and body are still delivered with the error.
    result.error = statusLine_.empty() ? "HTTP status " + std::to_string(result.responseCode) : statusLine_;
  }
  result.headers = std::move(responseHeaders_);
  result.bytes = std::move(body_);
  transfer_->Finish(std::move(result));
}

// Passes on only the message; headers and body gathered so far are dropped.
void CurlTransfer::Fail(std::string error) { transfer_->Finish(FailedResult(std::move(error))); }

}  // namespace kingdoms
