// The fixture of tests that call the Android-code stand-in: an available activity whose /sys
// lookups read a temporary folder, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/android/android_activity.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/device/system_log.h"

namespace kingdoms::testing {

class ActivityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(sys_.Path().empty());
    AndroidActivity::SetAvailable(true);
    activity_ = AndroidActivity::Current();
    ASSERT_NE(activity_, nullptr);
    activity_->SetSysRoot(sys_.Path());
    activity_->Reset();
    SystemLog::Clear();
  }
  void TearDown() override {
    AndroidActivity::SetAvailable(true);
    AndroidActivity::Current()->Reset();
    AndroidActivity::Current()->SetSysRoot("/sys");
  }

  void WriteSysFile(const std::string& relative, const std::string& text) const {
    const std::filesystem::path path = std::filesystem::path(sys_.Path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  ScopedTempFolder sys_;
  AndroidActivity* activity_ = nullptr;
};

}  // namespace kingdoms::testing
