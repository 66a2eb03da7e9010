/*
 * The tests run the curl program against a live ContentServer and compare its status code, byte
 * count and exit code with what the folder and the chosen faults should give. The fixture lays out
 * a www folder to serve and puts one file beside it that must stay out of reach. Start runs a
 * server on a free port, and Url builds addresses on that port. Log lines arrive on the server's
 * threads, so the vector that holds them is read and written under a mutex.
 */
#include "devserver/content_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/device/scoped_temp_folder.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// Runs curl against the server: "<status> <bytes received>" and curl's exit code.
std::pair<std::string, int> Fetch(const std::string& url, const std::string& extra = "") {
  std::string out;
  const std::string command = "curl -s -o /dev/null -w '%{http_code} %{size_download}' " + extra + " '" + url + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  return {out, WEXITSTATUS(status)};
}

class ContentServerTest : public ::testing::Test {
 protected:
  ContentServerTest() {
    fs::create_directories(temp.Path() + "/www/res");
    // The two lines are 16 and 18 bytes with their newlines, which gives the 34 in the expected
    // answers.
    std::ofstream(temp.Path() + "/www/res/version.cfg") << "Program=1.0.0.1\nResources=1.0.0.3\n";
    std::ofstream(temp.Path() + "/www/res/big.bin") << std::string(100000, 'x');
    std::ofstream(temp.Path() + "/secret.txt") << "outside the folder";
  }
  void Start(std::map<std::string, ContentFault> faults = {}) {
    ContentServerOptions options;
    options.folder = temp.Path() + "/www";
    options.faults = std::move(faults);
    options.onLog = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
    server = std::make_unique<ContentServer>(std::move(options));
    ASSERT_TRUE(server->Start());
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port()) + path; }

  ScopedTempFolder temp;
  std::mutex mutex;
  std::vector<std::string> lines;
  std::unique_ptr<ContentServer> server;  // last: it stops before the log it writes to goes
};

TEST_F(ContentServerTest, ServesTheFolderWithRangesAndLogsEachRequest) {
  Start();
  EXPECT_EQ(Fetch(Url("/res/version.cfg")).first, "200 34");
  // Byte 1000 to the end of a 100000-byte file leaves 99000 bytes.
  EXPECT_EQ(Fetch(Url("/res/big.bin"), "-r 1000-").first, "206 99000");
  EXPECT_EQ(Fetch(Url("/res/none.cfg")).first, "404 9");
  // Without --path-as-is curl would resolve the ".." itself and the server would not see it.
  EXPECT_EQ(Fetch(Url("/res/../../secret.txt"), "--path-as-is").first, "404 9") << "nothing outside the folder";
  // Lines are added on other threads, so curl's return alone does not show that the last one is
  // in.
  server->Stop();
  std::lock_guard lock(mutex);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "GET /res/version.cfg 200 34");
  EXPECT_EQ(lines[1].rfind("GET /res/big.bin 206 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("(bytes=1000-)"), std::string::npos);
}

TEST_F(ContentServerTest, FailsChosenPathsAsToldAndServesTheRest) {
  // The values are status, dropAfter and delay: the first path answers 503, the second keeps its
  // normal status but is cut after 4000 of its 100000 bytes.
  Start({{"/res/version.cfg", {503, -1, 0}}, {"/res/big.bin", {0, 4000, 0}}});
  EXPECT_EQ(Fetch(Url("/res/version.cfg")).first, "503 17");
  auto [dropped, curlExit] = Fetch(Url("/res/big.bin"));
  EXPECT_EQ(dropped, "200 4000");
  EXPECT_EQ(curlExit, 18) << "curl reports a transfer closed with data outstanding";
}

}  // namespace
}  // namespace kingdoms
