// Shared fixtures of the engine core's tests: a fresh player per test, a log catcher and a
// component that records its lifecycle calls.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/player.h"
#include "platform/device/platform_log.h"

namespace kingdoms::testing {

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    PlatformLog::SetMainThread(std::this_thread::get_id());
    PlatformLog::SetEchoToStderr(false);
    logId_ = PlatformLog::Subscribe([this](const std::string& line, const std::string&, LogType type) {
      if (type != LogType::Log) errors.push_back(line);
    });
  }
  ~PlayerTest() override {
    PlatformLog::Unsubscribe(logId_);
    PlatformLog::SetEchoToStderr(true);
  }

  // Declared before the player, so that components that write here during teardown find them.
  std::vector<std::string> journal;
  std::vector<std::string> errors;
  Player player;

  // Steps frames until `done` holds, for work that finishes on other threads (web transfers,
  // sockets); false when `timeout` of real time passes first.
  bool StepUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      player.Step(0.016);
      std::this_thread::yield();
    }
    return true;
  }

 private:
  int logId_ = 0;
};

// Appends "<tag>.<hook>" to a shared journal for every lifecycle call.
class Recorder : public Component {
 public:
  Recorder(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

 protected:
  void OnCreated() override { Note("OnCreated"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI(Gui&) override { Note("OnGUI"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* hook) { journal_->push_back(tag_ + "." + hook); }
  std::vector<std::string>* journal_;
  std::string tag_;
};

}  // namespace kingdoms::testing
