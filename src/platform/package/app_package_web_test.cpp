#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device/log_capture.h"
#include "platform/device/scoped_temp_folder.h"
#include "platform/package/app_package.h"
#include "platform/web/web_request.h"

namespace kingdoms {
namespace {

// Polls for at most ten seconds, so a request that never finishes fails the test instead of
// hanging it. The steady clock keeps the limit independent of changes to the system time.
bool WaitDone(WebRequest& request) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!request.IsDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return request.IsDone();
}

TEST(AppPackageWeb, WebRequestsReadPackageAddresses) {
  LogCapture log;
  ScopedTempFolder folder;
  std::filesystem::create_directories(folder.Path() + "/c/assets/AssetBundles");
  std::ofstream(folder.Path() + "/c/assets/AssetBundles/lua.assetbundle") << "bundle bytes";
  const std::string package = folder.Path() + "/game.apk";
  ASSERT_EQ(std::system(("cd '" + folder.Path() + "/c' && zip -q -r '" + package + "' assets").c_str()), 0);
  AppPackage::RegisterJarScheme();

  WebRequest hit(HttpMethod::Get, "jar:file://" + package + "!/assets/AssetBundles/lua.assetbundle");
  hit.Send();
  ASSERT_TRUE(WaitDone(hit));
  EXPECT_EQ(hit.Error(), "");
  EXPECT_EQ(hit.Text(), "bundle bytes");
  EXPECT_EQ(hit.DownloadProgress(), 1.0f);

  WebRequest miss(HttpMethod::Get, "jar:file://" + package + "!/assets/AssetBundles/none.assetbundle");
  miss.Send();
  ASSERT_TRUE(WaitDone(miss));
  // The message from AppPackage::Read reaches the request unchanged.
  EXPECT_EQ(miss.Error(), "No entry assets/AssetBundles/none.assetbundle in " + package);
}

}  // namespace
}  // namespace kingdoms
