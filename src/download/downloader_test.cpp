/*
 * Tests Downloader end to end over real local sockets, checking the files left on disk, the
 * progress and error callbacks and the requests the server saw. A fixture serves a generated
 * 100000-byte file from a temporary folder, while a one-shot raw server supplies answers with a
 * misplaced or ignored range. Callbacks run on the download thread and fill a locked record; the
 * tests wait for the job to end before they read that record without the lock. Interrupted
 * downloads are set up either by planting a ".temp" file beforehand or by stopping a running job.
 */
#include "download/downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/device/scoped_temp_folder.h"
#include "platform/web/testing/local_http_server.h"

namespace kingdoms {
namespace {

namespace fs = std::filesystem;

// The i / 251 term shifts the 26-letter cycle every 251 bytes: index 0 gives 'a', index 1 'h',
// index 251 'q' instead of the unshifted 'p'. Text shifted by 1000, the offset the resume tests
// plant, differs from the original at every byte (by 9 or 10 letters), so a body appended at the
// wrong place can't pass as the right content.
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty content
// fails instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on. The parent folder must already exist.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A server on 127.0.0.1 that answers one connection with exactly the bytes it was given, for
// answers a well-behaved server library would never send (a range ignored or misplaced).
class CannedHttpServer {
 public:
  explicit CannedHttpServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, so bind picks a free one; getsockname then reads
    // it back for Url().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses listener_ and answer_. The listener is already
    // listening by then, so a client may connect before accept is reached.
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the request headers before answering. Closing a
      // socket with unread input can reset the connection and lose the answer.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // write may take only part of a large answer (the 200 case sends 100000 bytes), so it goes
      // on from where the last call ended.
      for (std::size_t done = 0; done < answer_.size();) {
        const ssize_t n = ::write(client, answer_.data() + done, answer_.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(client);
    });
  }
  // Shutting the listener down wakes an accept that no client ever reached; without it the join
  // would block for good. The descriptor is closed only after the join, since the thread still
  // uses it until then.
  ~CannedHttpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/odd.zip"; }

 private:
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Content-Length follows from the body, so the 416 answers announce 0. An empty contentRange
// leaves that header out altogether.
std::string Answer(const std::string& statusLine, const std::string& contentRange, const std::string& body) {
  std::string text = "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!contentRange.empty()) text += "Content-Range: " + contentRange + "\r\n";
  return text + "Connection: close\r\n\r\n" + body;
}

// What a job reported, gathered from the download thread.
struct Reports {
  // Guards the fields below while a job runs. The callbacks capture this object by pointer, so it
  // must outlive the job.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  int errors = 0;
  // Overwritten by each report, so after the job it tells whether the file had been renamed by the
  // time of the final report, not merely at some point.
  bool fileInPlaceAtLastReport = false;

  Downloader::Progress OnProgress(const std::string& savePath) {
    return [this, savePath](std::int64_t current, std::int64_t total) {
      std::lock_guard lock(mutex);
      progress.emplace_back(current, total);
      fileInPlaceAtLastReport = fs::exists(savePath) && !fs::exists(savePath + ".temp");
      changed.notify_all();
    };
  }
  // Waits until a report of at least `bytes` has come.
  bool AwaitBytes(std::int64_t bytes) {
    // Looks only at the latest report and gives up after 10 seconds with false, so a stuck
    // download fails the test instead of hanging it.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10),
                            [&] { return !progress.empty() && progress.back().first >= bytes; });
  }
  Downloader::Failure OnError() {
    return [this](const Downloader::Unit&) {
      std::lock_guard lock(mutex);
      ++errors;
    };
  }
};

class DownloaderTest : public ::testing::Test {
 protected:
  // Creates only the "www" folder. "save" is left to the downloader, and tests that plant files
  // there create it themselves.
  DownloaderTest() : content(Pattern(100000)) {
    fs::create_directories(fs::path(temp.Path()) / "www");
    WriteFile(fs::path(temp.Path()) / "www/pack.zip", content);
    server.ServeFolder("/files", temp.Path() + "/www");
  }
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  std::string Save(const std::string& name) const { return temp.Path() + "/save/" + name; }

  // Downloads `url` to `savePath` and waits for the job.
  void Download(const std::string& url, const std::string& savePath, Reports& reports) {
    auto unit = std::make_shared<Downloader::DownloadUnit>(url, savePath);
    Downloader::SingleDownload(unit, reports.OnProgress(savePath), reports.OnError()).Wait();
  }

  // The Range header of the latest request. An empty result means either that no request came or
  // that it carried no such header.
  std::string LastRange() const {
    const auto requests = server.Requests();
    if (requests.empty()) return "";
    auto it = requests.back().headers.find("Range");
    return it == requests.back().headers.end() ? "" : it->second;
  }

  // Declared before the server so that it is destroyed after it: the folder outlives the server
  // that reads from it.
  ScopedTempFolder temp;
  LocalHttpServer server;
  const std::string content;
};

TEST_F(DownloaderTest, DownloadsAFileAndReportsTheEndOnlyOnceItIsInPlace) {
  Reports reports;
  Download(server.Url("/files/pack.zip"), Save("new/pack.zip"), reports);  // the folder does not exist yet
  ASSERT_EQ(reports.errors, 0);
  ASSERT_FALSE(reports.progress.empty());
  EXPECT_EQ(reports.progress.back(), (std::pair<std::int64_t, std::int64_t>(100000, 100000)));
  EXPECT_TRUE(reports.fileInPlaceAtLastReport);
  // At 16384 bytes a block, 100000 bytes take at least seven blocks (six give 98304). A jump
  // larger than one block would mean a missing report or an oversized write.
  for (std::size_t i = 1; i < reports.progress.size(); ++i) {
    EXPECT_LE(reports.progress[i].first - reports.progress[i - 1].first, Downloader::oneReadLen);
  }
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 100000-byte strings on a
  // mismatch.
  EXPECT_TRUE(ReadFile(Save("new/pack.zip")) == content);
  EXPECT_EQ(LastRange(), "") << "a fresh download asks for the whole file";
}

TEST_F(DownloaderTest, ResumesFromTheTemporaryFileWithARangeRequest) {
  fs::create_directories(temp.Path() + "/save");
  // The planted 1000 bytes match the start of the served file, so the result is right only if
  // bytes 1000 to 99999 are appended to them.
  WriteFile(Save("pack.zip.temp"), content.substr(0, 1000));
  WriteFile(Save("pack.zip"), "the old file");
  Reports reports;
  Download(server.Url("/files/pack.zip"), Save("pack.zip"), reports);
  ASSERT_EQ(reports.errors, 0);
  EXPECT_EQ(LastRange(), "bytes=1000-");
  // The resumed answer announces 99000 bytes; with the 1000 already on disk the total is 100000
  // from the first report on.
  EXPECT_EQ(reports.progress.front().second, 100000) << "the total is the announced length plus the offset";
  EXPECT_TRUE(ReadFile(Save("pack.zip")) == content) << "the old file is replaced by the whole new one";
}

TEST_F(DownloaderTest, AnswersThatWouldGarbleTheFileAreNotAppended) {
  struct Case {
    const char* what;
    std::string answer;
    bool wholeTemporary;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"range ignored, whole file sent", Answer("200 OK", "", content), false, true},
      {"range answered from another offset", Answer("206 Partial Content", "bytes 0-99999/100000", content), false,
       false},
      {"range not satisfiable, file already whole", Answer("416 Range Not Satisfiable", "bytes */100000", ""), true,
       true},
      {"range not satisfiable, file shorter", Answer("416 Range Not Satisfiable", "bytes */200000", ""), false, false},
      {"an error status", Answer("503 Service Unavailable", "", "busy"), false, false},
  };
  for (const Case& c : cases) {
    // A new server for every case, since each answers a single connection. It is destroyed at the
    // end of the pass, which joins its thread.
    CannedHttpServer canned(c.answer);
    // Clears what the previous case left; a finished odd.zip would otherwise make the check that a
    // failed case leaves no file fail.
    fs::remove_all(temp.Path() + "/save");
    fs::create_directories(temp.Path() + "/save");
    const std::string prefix = c.wholeTemporary ? content : content.substr(0, 1000);
    WriteFile(Save("odd.zip.temp"), prefix);
    Reports reports;
    Download(canned.Url(), Save("odd.zip"), reports);
    if (c.succeeds) {
      EXPECT_EQ(reports.errors, 0) << c.what;
      EXPECT_TRUE(ReadFile(Save("odd.zip")) == content) << c.what;
      ASSERT_FALSE(reports.progress.empty()) << c.what;
      EXPECT_EQ(reports.progress.back().first, reports.progress.back().second) << c.what;
    } else {
      EXPECT_EQ(reports.errors, 1) << c.what;
      EXPECT_FALSE(fs::exists(Save("odd.zip"))) << c.what;
      // Also shows that an error body such as "busy" is not written into the temporary file.
      EXPECT_TRUE(ReadFile(Save("odd.zip.temp")) == prefix) << c.what << ": the temporary file keeps what it had";
    }
  }
}

TEST_F(DownloaderTest, StoppingKeepsThePartAndANewCallContinues) {
  auto gate = server.NewGate();
  // The first attempt stalls after 30000 bytes until the test has stopped the job; a resumed
  // attempt is answered with the range it asks for (the server library cuts the range).
  server.Get("/slow", [this, gate](const httplib::Request& request, httplib::Response& response) {
    if (request.has_header("Range")) {
      response.set_content(content, "application/zip");
      return;
    }
    // Each call sends at most 10000 bytes from the given offset: the calls at 0, 10000 and 20000
    // go through, and the one at 30000 blocks on the gate.
    response.set_content_provider(content.size(), "application/zip",
                                  [this, gate](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset >= 30000) gate->Wait();
                                    sink.write(content.data() + offset, std::min<size_t>(10000, content.size() - offset));
                                    return true;
                                  });
  });
  Reports first;
  auto unit = std::make_shared<Downloader::DownloadUnit>(server.Url("/slow"), Save("slow.zip"));
  Downloader::Job job = Downloader::SingleDownload(unit, first.OnProgress(Save("slow.zip")), first.OnError());
  // The order matters. The server must be stalled and at least one full block reported before the
  // stop, or the temporary file could be empty with nothing to resume. The stop is set before the
  // gate opens, so bytes sent afterwards are not written. The stall has to stay below
  // ReadWriteTimeOut, or the job would end with an error instead of silently.
  ASSERT_TRUE(gate->AwaitWaiters(1, std::chrono::seconds(10)));
  ASSERT_TRUE(first.AwaitBytes(Downloader::oneReadLen));
  unit->stop = true;
  gate->Open();
  job.Wait();
  EXPECT_EQ(first.errors, 0) << "stopping is silent";
  EXPECT_FALSE(fs::exists(Save("slow.zip")));
  const auto kept = fs::file_size(Save("slow.zip.temp"));
  ASSERT_GT(kept, 0u);
  ASSERT_LE(kept, 30000u) << "nothing is written once the job is stopped";

  Reports second;
  Download(server.Url("/slow"), Save("slow.zip"), second);
  EXPECT_EQ(LastRange(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(ReadFile(Save("slow.zip")) == content);
}

TEST_F(DownloaderTest, FailuresReachTheErrorCallbackAndLeaveNoFile) {
  // A chunked answer carries no Content-Length, which is the case under test; the three bytes
  // themselves don't matter.
  server.Get("/unsized", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
      sink.write("abc", 3);
      sink.done();
      return true;
    });
  });
  fs::create_directories(temp.Path() + "/save");
  // A plain file at this path makes creating the folder "save/blocker" impossible, so the job
  // fails on the file system although the URL is good.
  WriteFile(temp.Path() + "/save/blocker", "a file where a folder should be");
  struct Case {
    const char* what;
    std::string url;
    std::string savePath;
  };
  const std::vector<Case> cases = {
      {"missing file", server.Url("/files/none.zip"), Save("none.zip")},
      {"nobody listens", "http://127.0.0.1:1/pack.zip", Save("refused.zip")},
      {"no announced length", server.Url("/unsized"), Save("unsized.zip")},
      {"folder cannot be made", server.Url("/files/pack.zip"), Save("blocker/pack.zip")},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the count of exactly 1 also rules out a failure reported twice.
    Reports reports;
    Download(c.url, c.savePath, reports);
    EXPECT_EQ(reports.errors, 1) << c.what;
    EXPECT_FALSE(fs::exists(c.savePath)) << c.what;
  }
}

TEST_F(DownloaderTest, BatchReportsTheWholeBatchAndGoesOnPastAFailedUnit) {
  // The total expected below is 100000 + 5000 = 105000: the missing unit adds nothing to it. That
  // unit stands in the middle, so c.bin arriving shows the batch went on after the failure.
  WriteFile(fs::path(temp.Path()) / "www/small.bin", Pattern(5000));
  std::vector<Downloader::Unit> list = {
      std::make_shared<Downloader::DownloadUnit>(server.Url("/files/pack.zip"), Save("a.zip")),
      std::make_shared<Downloader::DownloadUnit>(server.Url("/files/missing.bin"), Save("b.bin")),
      std::make_shared<Downloader::DownloadUnit>(server.Url("/files/small.bin"), Save("c.bin")),
  };
  // These locals are captured by reference by callbacks on the download thread; the Wait() that
  // ends the call keeps them alive long enough and lets the checks read them unlocked.
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<std::string> failed;
  Downloader::BatchDownload(
      list,
      [&](std::int64_t current, std::int64_t total, const Downloader::Unit&) {
        std::lock_guard lock(mutex);
        progress.emplace_back(current, total);
      },
      [&](const Downloader::Unit& unit) {
        std::lock_guard lock(mutex);
        failed.push_back(unit->savePath);
      })
      .Wait();
  EXPECT_EQ(failed, std::vector<std::string>{Save("b.bin")});
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>(105000, 105000)));
  EXPECT_TRUE(ReadFile(Save("c.bin")) == Pattern(5000));
  EXPECT_TRUE(ReadFile(Save("a.zip")) == content);
}

TEST_F(DownloaderTest, WebFileSizeIsTheAnnouncedLength) {
  Result<std::int64_t> size = Downloader::GetWebFileSize(server.Url("/files/pack.zip"));
  ASSERT_TRUE(size.ok()) << size.error();
  EXPECT_EQ(*size, 100000);
  // An error status has to give a failed result, not the length of the error page.
  EXPECT_FALSE(Downloader::GetWebFileSize(server.Url("/files/none.zip")).ok());
}

}  // namespace
}  // namespace kingdoms
