#include "download/simple_http.h"

#include <exception>
#include <utility>

#include "diagnostics/logger.h"
#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

HttpAnswer AnswerOf(const WebRequest& request) {
  HttpAnswer answer;
  answer.url = request.Url();
  answer.error = request.Error();
  answer.responseCode = request.ResponseCode();
  answer.text = request.Text();
  for (const auto& [name, value] : request.ResponseHeaders()) answer.headers.push_back(name + ": " + value);
  return answer;
}

// Calls the callback; a failure is logged as `what` + its message + a line feed + its stack trace
// (a script error's traceback), and never leaves here.
void CallSafely(const HttpInfo::Callback& callback, const HttpAnswer* answer, const char* what, bool alsoAtInfo) {
  try {
    callback(answer);
  } catch (const std::exception& e) {
    const std::string_view error = e.what();
    const std::size_t trace = error.find("\nstack traceback:");
    const std::string line = std::string(what) + std::string(error.substr(0, trace)) + "\n" +
                             (trace == std::string_view::npos ? std::string() : std::string(error.substr(trace + 1)));
    Logger::LogError("{0}", line);
    if (alsoAtInfo) Logger::Log("{0}", line);
  }
}

}  // namespace

SimpleHttp::SimpleHttp() = default;
SimpleHttp::~SimpleHttp() = default;

void SimpleHttp::HttpPost(std::string url, std::map<std::string, std::string> formData, std::string byteData,
                          HttpInfo::Callback callback, float timeOut) {
  newInstance()->StartHttp(
      HttpInfo{std::move(url), HTTP_TYPE::POST, std::move(formData), std::move(byteData), timeOut, std::move(callback)});
}

void SimpleHttp::HttpGet(std::string url, std::map<std::string, std::string> formData, std::string byteData,
                         HttpInfo::Callback callback, float timeOut) {
  newInstance()->StartHttp(
      HttpInfo{std::move(url), HTTP_TYPE::GET, std::move(formData), std::move(byteData), timeOut, std::move(callback)});
}

SimpleHttp* SimpleHttp::newInstance() {
  GameObject* object = GameObject::Create("SimpleHttp");
  KeepAcrossSceneLoads(object);
  return object->AddComponent<SimpleHttp>();
}

void SimpleHttp::StartHttp(std::optional<HttpInfo> info) {
  if (!info) return;
  WebHeaders headers;
  for (const auto& [name, value] : info->formData) headers.emplace_back(name, value);
  WebBytes body;
  if (info->type == HTTP_TYPE::POST) body.assign(info->byteData.begin(), info->byteData.end());
  m_www = std::make_unique<WebRequest>(info->type == HTTP_TYPE::POST ? HttpMethod::Post : HttpMethod::Get, info->url,
                                       std::move(headers), std::move(body));
  m_info = std::move(info);
  m_during = 0;
  m_www->Send();
}

// The answer and the time-out are both looked at here, answer first, so a request answered in
// the frame its time runs out counts as answered.
void SimpleHttp::Update() {
  if (!m_info || !m_www) return;
  if (m_www->IsDone()) {
    const HttpAnswer answer = AnswerOf(*m_www);
    HttpInfo::Callback callback = std::exchange(m_info->callbackDel, nullptr);
    m_info.reset();
    m_www.reset();
    if (callback) CallSafely(callback, &answer, "http complete callback got exception ", true);
    Finish();
    return;
  }
  m_during += static_cast<float>(Time::deltaTime());
  if (m_during < m_info->timeOut) return;
  m_www.reset();
  HttpInfo::Callback callback = std::exchange(m_info->callbackDel, nullptr);
  m_info.reset();
  if (callback) CallSafely(callback, nullptr, "http timeout callback got exception ", false);
  Finish();
}

// Destruction from inside the component's own step takes effect at the end of this frame.
void SimpleHttp::Finish() { Destroy(gameObject()); }

std::string URLEncoder::Encode(std::string_view value) {
  static constexpr std::pair<char, const char*> kConversions[] = {
      {' ', "%20"}, {'<', "%3C"}, {'>', "%3E"}, {'#', "%23"}, {'"', "%22"}, {';', "%3B"}, {'/', "%2F"},
      {'?', "%3F"}, {':', "%3A"}, {'@', "%40"}, {'&', "%26"}, {'=', "%3D"}, {'+', "%2B"}, {'$', "%24"},
      {',', "%2C"}, {'{', "%7B"}, {'}', "%7D"}, {'|', "%7C"}, {'^', "%5E"}, {'[', "%5B"}, {']', "%5D"},
      {'*', "%2A"}, {'~', "%7E"}, {'!', "%21"}, {'\'', "%27"}, {'`', "%60"}, {'(', "%28"}, {')', "%29"}};
  // Each character is replaced at most once and no escape contains a character of the table
  // other than "%", so one pass gives what the replacements in table order give.
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '%') {
      out += "%25";
      continue;
    }
    const char* escape = nullptr;
    for (const auto& [from, to] : kConversions) {
      if (from == c) escape = to;
    }
    if (escape != nullptr) {
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kingdoms
