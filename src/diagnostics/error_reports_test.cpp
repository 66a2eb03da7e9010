/*
 * Exercises the error collector of Logger against a local HTTP server, whose answer a test can
 * hold back or turn into a failure. The collector keeps its list, counter and gate in process-wide
 * state, so the fixture drains it first and each test starts with the counter on a multiple of
 * five. An upload counts as finished only when a player frame polls it, so tests step frames until
 * the gate opens.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "diagnostics/logger.h"
#include "config/url_setting.h"
#include "platform/core/core_test_support.h"
#include "platform/device/system_log.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

class ErrorReportTest : public testing::PlayerTest {
 protected:
  ErrorReportTest() {
    server_.Post("/report", [this](const auto&, auto& response) {
      if (holdAnswers_) gate_->Wait();
      response.status = status_;
    });
    server_.Start();
    URLSetting::REPORT_ERROR_URL = server_.Url("/report");
    Drain();
  }
  ~ErrorReportTest() override {
    server_.Stop();
    URLSetting::REPORT_ERROR_URL.clear();
  }

  void StepUntilGateOpens() { StepUntil([] { return Logger::CanTakeError(); }); }
  // Runs checks up to the next drain point: waiting errors are sent (when the gate is open) and
  // the counter ends on a multiple of five.
  static void Drain() {
    // The body runs at least once, so starting from 0 it makes five checks instead of none.
    do {
      Logger::CheckReportError();
    } while (Logger::ReportCounter() % 5 != 0);
  }

  LocalHttpServer server_;
  // Must stay below server_, which its initializer uses; members are built in declaration order.
  std::shared_ptr<ResponseGate> gate_ = server_.NewGate();
  std::atomic<bool> holdAnswers_{false};
  std::atomic<int> status_{200};
};

TEST_F(ErrorReportTest, FifthCheckSendsTheJoinedErrorsAndTheGateHoldsUntilTheUploadEnds) {
  ASSERT_TRUE(Logger::CanTakeError());
  holdAnswers_ = true;
  Logger::AddError("first failure");
  Logger::AddError("");
  Logger::AddError("second failure");
  for (int i = 0; i < 4; ++i) Logger::CheckReportError();
  EXPECT_EQ(Logger::WaitingErrorCount(), 2u) << "four checks do nothing";
  EXPECT_TRUE(Logger::CanTakeError());

  Logger::CheckReportError();
  EXPECT_FALSE(Logger::CanTakeError());
  EXPECT_EQ(Logger::WaitingErrorCount(), 0u);
  EXPECT_EQ(SystemLog::RecentLines().back(), "app: error first failure | \nsecond failure | \n");

  // While the report is in flight, new errors wait, however often the check runs.
  Logger::AddError("third failure");
  // The send set the counter to 0, so it passes 5 and 10 here, and the closed gate stops both.
  for (int i = 0; i < 10; ++i) Logger::CheckReportError();
  player.StepFrames(3, 0.016);
  EXPECT_FALSE(Logger::CanTakeError());
  EXPECT_EQ(Logger::WaitingErrorCount(), 1u);

  gate_->Open();
  StepUntilGateOpens();
  ASSERT_TRUE(Logger::CanTakeError());
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].body, "first failure | \nsecond failure | \n");

  Drain();
  EXPECT_FALSE(Logger::CanTakeError());
  StepUntilGateOpens();
  ASSERT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(server_.Requests()[1].body, "third failure | \n");
}

TEST_F(ErrorReportTest, AFailedUploadReopensTheGateAndIsNotRetried) {
  // The collector looks only at whether the request is done, not at its status, and it emptied its
  // list before sending.
  status_ = 500;
  Logger::AddError("lost");
  Drain();
  StepUntilGateOpens();
  EXPECT_TRUE(Logger::CanTakeError());
  player.StepFrames(5, 0.016);
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(ErrorReportTest, WithoutAReportAddressNothingIsSentAndTheGateStaysOpen) {
  URLSetting::REPORT_ERROR_URL.clear();
  Logger::AddError("nowhere to go");
  Drain();
  EXPECT_TRUE(Logger::CanTakeError());
  EXPECT_EQ(Logger::WaitingErrorCount(), 0u);
  player.StepFrames(5, 0.016);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ErrorReportTest, TheCounterRestartsOnlyPastAThousandChecks) {
  while (Logger::ReportCounter() < 1004) Logger::CheckReportError();
  EXPECT_EQ(Logger::ReportCounter(), 1004);
  // The reset is considered only on multiples of five and needs a value above 1000: 1000 itself
  // passes by, and this check makes 1005.
  Logger::CheckReportError();
  EXPECT_EQ(Logger::ReportCounter(), 0);
}

}  // namespace
}  // namespace kingdoms
