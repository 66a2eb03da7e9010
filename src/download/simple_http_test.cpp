/*
 * Drives HTTP requests end to end. The fixture puts two echoing handlers on a local server, tests
 * send requests through SimpleHttp or its script binding, step frames until no request component
 * is left in the scene, then compare what the callback or the log recorded. URL encoding is
 * checked apart from that, by a table of inputs and results.
 */
#include "download/simple_http.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "download/download_bindings.h"
#include "platform/core/core_test_support.h"
#include "platform/core/scene.h"
#include "platform/device/log_capture.h"
#include "platform/web/testing/local_http_server.h"
#include "scripting/lua_manager.h"

namespace kingdoms::testing {
namespace {

// Frames are stepped as fast as the machine goes while a request is on the network, so tests
// that want an answer give a time-out far beyond any test's run.
constexpr float kNoTimeOut = 1e9f;

class SimpleHttpTest : public PlayerTest {
 protected:
  // Both handlers echo the X-Zone header with the body or its size, so the answer text shows what
  // was really sent.
  SimpleHttpTest() {
    server.Post("/report", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("got " + request.body + " from " + request.get_header_value("X-Zone"), "text/plain");
    });
    server.Get("/report", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("get with " + std::to_string(request.body.size()) + " body bytes from " +
                               request.get_header_value("X-Zone"),
                           "text/plain");
    });
  }
  // A failed ASSERT here makes gtest skip the test body; the constructor could not use one, since
  // ASSERT returns from the function.
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  static bool RequestsLeft() { return SceneManager::FindFirstComponent<SimpleHttp>(true) != nullptr; }

  LocalHttpServer server;
};

TEST_F(SimpleHttpTest, PostAndGetSendHeadersAndAnswerOnceThenLeaveNothing) {
  std::vector<std::string> answers;
  // A time-out is recorded as "none", so it shows up in the comparison instead of dereferencing
  // null.
  auto record = [&](const HttpAnswer* answer) {
    answers.push_back(answer == nullptr ? "none" : std::to_string(answer->responseCode) + " " + answer->text);
  };
  SimpleHttp::HttpPost(server.Url("/report"), {{"X-Zone", "7"}}, "payload", record, kNoTimeOut);
  SimpleHttp::HttpGet(server.Url("/report"), {{"X-Zone", "8"}}, "ignored", record, kNoTimeOut);
  SimpleHttp::HttpPost(server.Url("/missing"), {}, "", record, kNoTimeOut);
  // Waiting for the count alone would stop before the request objects are destroyed, which comes
  // after the callback.
  ASSERT_TRUE(StepUntil([&] { return answers.size() == 3 && !RequestsLeft(); }));
  // The requests run side by side and may finish in any order; sorting puts "get" before "got" and
  // the 404 last.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"200 get with 0 body bytes from 8", "200 got payload from 7",
                                               "404 Not Found"}));
}

TEST_F(SimpleHttpTest, TimeOutAnswersNothingAndAZeroTimeOutFiresOnTheFirstFrame) {
  auto gate = server.NewGate();
  // The handler is held at the gate, so no answer can come before the time-out of 0.
  server.Get("/slow", [gate](const httplib::Request&, httplib::Response& response) {
    gate->Wait();
    response.set_content("late", "text/plain");
  });
  int calls = 0;
  bool gotNone = false;
  SimpleHttp::HttpGet(server.Url("/slow"), {}, "", [&](const HttpAnswer* answer) {
    ++calls;
    gotNone = answer == nullptr;
  }, 0);
  player.Step(0.016);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(gotNone);
  EXPECT_FALSE(RequestsLeft()) << "the request object is gone after that frame";
  gate->Open();
  // A few more frames give the released answer a chance to cause a second call.
  for (int i = 0; i < 3; ++i) player.Step(0.016);
  EXPECT_EQ(calls, 1) << "the late answer reaches nobody";
}

TEST_F(SimpleHttpTest, FailingCallbacksAreLoggedAndStillLeaveNoRequestBehind) {
  LogCapture log;
  SimpleHttp::HttpPost(
      server.Url("/report"), {}, "x", [](const HttpAnswer*) { throw std::runtime_error("boom"); }, kNoTimeOut);
  ASSERT_TRUE(StepUntil([] { return !RequestsLeft(); }));
  int errorLines = 0;
  int infoLines = 0;
  // The error line begins with the message, while the info line has it after "--", so the first
  // test cannot match both.
  for (const LogCapture::Line& line : log.Lines()) {
    if (line.text.starts_with("http complete callback got exception boom\n")) {
      ++errorLines;
    } else if (line.text.find("--http complete callback got exception boom\n") != std::string::npos) {
      ++infoLines;
    }
  }
  EXPECT_EQ(errorLines, 1);
  EXPECT_EQ(infoLines, 1);

}

TEST_F(SimpleHttpTest, ScriptsPostAndReadTheAnswer) {
  LogCapture log;
  LuaManager* host = LuaManager::Instance();
  RegisterDownloadBindings(*host->GetLuaEnv());
  // `seen` is assigned without `local`, which makes it a global that the C++ side can read.
  host->SafeDoString("Native.SimpleHttp.HttpPost('" + server.Url("/report") +
                     "', {['X-Zone'] = 'lua'}, 'hello', function(answer)\n"
                     "  seen = answer.responseCode .. ' ' .. answer.text .. ' ' .. Native.URLEncoder.Encode('a b')\n"
                     "end, 1e9)\n");
  ASSERT_TRUE(StepUntil([] { return !RequestsLeft(); }));
  EXPECT_EQ(host->GetLuaEnv()->GetGlobal<std::string>("seen"), "200 got hello from lua a%20b");

}

TEST(URLEncoder, EscapesPercentFirstThenTheTable) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // "%20" must become "%2520". Were "%" escaped after the space, "a b" would end as "a%2520b".
  for (const Case& c : {Case{"a b&c=d%", "a%20b%26c%3Dd%25"}, Case{"%20", "%2520"},
                        Case{"<>#\";/?:@&=+$,{}|^[]*~!'`()", "%3C%3E%23%22%3B%2F%3F%3A%40%26%3D%2B%24%2C%7B%7D%7C%5E%5B%5D%2A%7E%21%27%60%28%29"},
                        Case{"keep-_.AZaz09", "keep-_.AZaz09"}, Case{"三国 志", "三国%20志"}}) {
    EXPECT_EQ(URLEncoder::Encode(c.text), c.encoded) << c.text;
  }
}

}  // namespace
}  // namespace kingdoms::testing
