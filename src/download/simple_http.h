// SimpleHttp: one HTTP request with a time-out of its own, answered to a callback.
//
// Each request gets a new scene object (kept across scene loads) with a SimpleHttp component,
// destroyed at the end of the frame in which the request was answered or timed out, whatever the
// callback does. The callback receives the answer (status, error, body, headers; the request itself is
// released after the callback), or nothing when the time-out came first. Network errors are not
// judged here: the callback reads the answer's error. `formData` is sent as request headers, not
// as a form body; `byteData` is the body of a POST (a GET sends none).
//
// URLEncoder percent-encodes "%" first, then a fixed table of 28 characters, in table order;
// everything else (letters, digits, "-", "_", ".", every non-ASCII character) stays as it is.
//
// Thread-safety: main thread only; requests run side by side, each on its own object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"

namespace kingdoms {

class WebRequest;

enum class HTTP_TYPE { GET = 0, POST = 1 };

// What a finished request answered.
struct HttpAnswer {
  std::string url;
  std::string error;  // empty on success; the status line for an answer of 400 or more
  long responseCode = 0;
  std::string text;
  std::vector<std::string> headers;  // "Name: value", in order
};

struct HttpInfo {
  using Callback = std::function<void(const HttpAnswer* answer)>;  // nullptr: timed out

  std::string url;
  HTTP_TYPE type = HTTP_TYPE::GET;
  std::map<std::string, std::string> formData;
  std::string byteData;
  float timeOut = 10;
  Callback callbackDel;
};

class SimpleHttp : public Component {
 public:
  SimpleHttp();
  ~SimpleHttp() override;

  static void HttpPost(std::string url, std::map<std::string, std::string> formData, std::string byteData,
                       HttpInfo::Callback callback, float timeOut = 10);
  static void HttpGet(std::string url, std::map<std::string, std::string> formData, std::string byteData,
                      HttpInfo::Callback callback, float timeOut = 10);
  // A new scene object with a SimpleHttp component, kept across scene loads.
  static SimpleHttp* newInstance();

  // Nothing for none; otherwise sends the request by its type.
  void StartHttp(std::optional<HttpInfo> info);

 protected:
  void Update() override;

 private:
  void Finish();

  std::optional<HttpInfo> m_info;
  std::unique_ptr<WebRequest> m_www;
  float m_during = 0;
};

class URLEncoder {
 public:
  static std::string Encode(std::string_view value);
};

}  // namespace kingdoms
