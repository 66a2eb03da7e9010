#include "platform/web/web_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/web/testing/local_http_server.h"
#include "platform/web/web_scheme_handlers.h"
#include "platform/web/web_transport.h"

namespace kingdoms {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr seconds kPatience{20};

// Polls like the frame loop does, giving up after kPatience.
template <typename Condition>
bool PollUntil(Condition condition) {
  const auto deadline = steady_clock::now() + kPatience;
  while (!condition()) {
    if (steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

bool AwaitDone(const WebRequest& request) {
  return PollUntil([&] { return request.IsDone(); });
}

std::string AsText(const WebBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator(1234);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Reply", "yes");
      response.set_content("hello world", "text/plain");
    });
    server_.Get("/held", [gate = held_](const httplib::Request&, httplib::Response& response) {
      gate->Wait();
      response.set_content("late", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }

  std::string Url(std::string_view path) const { return server_.Url(path); }

  // Sends a GET and waits for its answer.
  std::unique_ptr<WebRequest> Fetch(const std::string& url) {
    auto request = std::make_unique<WebRequest>(HttpMethod::Get, url);
    request->Send();
    EXPECT_TRUE(AwaitDone(*request)) << url;
    return request;
  }

  LocalHttpServer server_;
  std::shared_ptr<ResponseGate> held_ = server_.NewGate();
};

TEST_F(WebRequestTest, GetDeliversBodyHeadersAndFullProgress) {
  WebRequest request(HttpMethod::Get, Url("/hello"));
  EXPECT_EQ(request.State(), WebRequestState::NotStarted);
  EXPECT_FALSE(request.IsDone());
  EXPECT_EQ(request.DownloadProgress(), 0.0f);

  request.Send();
  ASSERT_TRUE(AwaitDone(request));
  EXPECT_EQ(request.State(), WebRequestState::Done);
  EXPECT_EQ(request.Error(), "");
  EXPECT_EQ(request.ResponseCode(), 200);
  EXPECT_EQ(request.Text(), "hello world");
  EXPECT_EQ(AsText(request.Bytes()), "hello world");
  EXPECT_EQ(request.DownloadProgress(), 1.0f);
  EXPECT_EQ(request.ResponseHeader("x-reply"), "yes");
  EXPECT_EQ(request.ResponseHeader("Content-Length"), "11");
  EXPECT_EQ(request.ResponseHeader("X-Absent"), std::nullopt);
}

TEST_F(WebRequestTest, ProgressIsPartialWhileTheBodyStreams) {
  constexpr std::size_t kHalf = 64 * 1024;
  const std::string body = RandomBytes(2 * kHalf);
  auto secondHalf = server_.NewGate();
  server_.Get("/stream", [body, secondHalf](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(body.size(), "application/octet-stream",
                                  [body, secondHalf](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == kHalf) secondHalf->Wait();
                                    const std::size_t end = offset < kHalf ? kHalf : body.size();
                                    sink.write(body.data() + offset, end - offset);
                                    return true;
                                  });
  });

  WebRequest request(HttpMethod::Get, Url("/stream"));
  request.Send();
  ASSERT_TRUE(PollUntil([&] { return request.DownloadProgress() > 0.0f; }));
  EXPECT_LT(request.DownloadProgress(), 1.0f);
  EXPECT_LE(request.DownloadProgress(), 0.5f);
  EXPECT_FALSE(request.IsDone());

  secondHalf->Open();
  ASSERT_TRUE(AwaitDone(request));
  EXPECT_EQ(request.Error(), "");
  EXPECT_EQ(request.DownloadProgress(), 1.0f);
  EXPECT_TRUE(AsText(request.Bytes()) == body);
}

TEST_F(WebRequestTest, PostDeliversBodyAndHeadersToTheServer) {
  server_.Post("/report", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("got " + std::to_string(request.body.size()), "text/plain");
  });
  const std::string payload("error \x00\xff | \n", 11);

  WebRequest request(HttpMethod::Post, Url("/report"), {{"X-Token", "abc"}},
                     WebBytes(payload.begin(), payload.end()));
  request.Send();
  ASSERT_TRUE(AwaitDone(request));
  EXPECT_EQ(request.Error(), "");
  EXPECT_EQ(request.Text(), "got 11");

  const auto received = server_.Requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/report");
  EXPECT_TRUE(received[0].body == payload);
  const auto token = received[0].headers.find("x-token");
  ASSERT_NE(token, received[0].headers.end());
  EXPECT_EQ(token->second, "abc");
}

TEST_F(WebRequestTest, HttpErrorStatusGivesTheStatusLineAndKeepsTheBody) {
  server_.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("broken", "text/plain");
  });
  server_.Get("/forbidden", [](const httplib::Request&, httplib::Response& response) {
    response.status = 403;
    response.set_content("go away", "text/plain");
  });
  const struct {
    const char* path;
    long code;
    const char* error;
    const char* body;
  } cases[] = {
      {"/missing", 404, "HTTP/1.1 404 Not Found", "Not Found"},
      {"/broken", 500, "HTTP/1.1 500 Internal Server Error", "broken"},
      {"/forbidden", 403, "HTTP/1.1 403 Forbidden", "go away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto request = Fetch(Url(c.path));
    EXPECT_EQ(request->ResponseCode(), c.code);
    EXPECT_EQ(request->Error(), c.error);
    EXPECT_EQ(request->Text(), c.body);
    EXPECT_EQ(request->DownloadProgress(), 1.0f) << "the error body arrived in full";
  }
}

TEST_F(WebRequestTest, RedirectsAreFollowedToNetworkAddressesOnly) {
  server_.Get("/moved", [this](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(Url("/hello"));
  });
  server_.Get("/to-local-file", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("file:///etc/passwd");
  });

  const auto moved = Fetch(Url("/moved"));
  EXPECT_EQ(moved->Error(), "");
  EXPECT_EQ(moved->ResponseCode(), 200);
  EXPECT_EQ(moved->Text(), "hello world");
  EXPECT_EQ(moved->ResponseHeader("Location"), std::nullopt) << "headers of the redirect itself are dropped";

  const auto local = Fetch(Url("/to-local-file"));
  EXPECT_NE(local->Error(), "");
  EXPECT_EQ(local->Text().find("root:"), std::string::npos);
}

TEST_F(WebRequestTest, ConnectionRefusedGivesTheTransportMessage) {
  LocalHttpServer closed;
  ASSERT_TRUE(closed.Start());
  const std::string url = closed.Url("/hello");
  const std::string port = std::to_string(closed.Port());
  closed.Stop();

  const auto request = Fetch(url);
  EXPECT_EQ(request->Error().rfind("Failed to connect to 127.0.0.1 port " + port, 0), 0u) << request->Error();
  EXPECT_EQ(request->ResponseCode(), 0);
  EXPECT_EQ(request->DownloadProgress(), 0.0f);
  EXPECT_TRUE(request->Bytes().empty());
}

TEST_F(WebRequestTest, LargeBodyArrivesIntact) {
  const std::string body = RandomBytes(6 * 1024 * 1024 + 7);
  server_.Get("/large", [body](const httplib::Request&, httplib::Response& response) {
    response.set_content(body, "application/octet-stream");
  });

  const auto request = Fetch(Url("/large"));
  EXPECT_EQ(request->Error(), "");
  ASSERT_EQ(request->Bytes().size(), body.size());
  EXPECT_TRUE(AsText(request->Bytes()) == body);
  EXPECT_EQ(request->DownloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, DisposingInFlightRequestsLeavesTheTransportWorking) {
  auto disposed = std::make_unique<WebRequest>(HttpMethod::Get, Url("/held"));
  auto destroyed = std::make_unique<WebRequest>(HttpMethod::Get, Url("/held"));
  disposed->Send();
  destroyed->Send();
  ASSERT_TRUE(held_->AwaitWaiters(2, kPatience));
  EXPECT_EQ(disposed->State(), WebRequestState::InFlight);
  EXPECT_EQ(disposed->DownloadProgress(), 0.0f);

  disposed->Dispose();
  destroyed.reset();
  EXPECT_EQ(disposed->State(), WebRequestState::Disposed);
  EXPECT_TRUE(disposed->IsDone());
  EXPECT_EQ(disposed->Error(), "Request disposed");
  EXPECT_TRUE(disposed->Bytes().empty());

  held_->Open();  // the late answers now reach transfers that nobody owns any more
  const auto after = Fetch(Url("/held"));
  EXPECT_EQ(after->Text(), "late");
  EXPECT_EQ(Fetch(Url("/hello"))->Text(), "hello world");
}

TEST_F(WebRequestTest, ManyRequestsAtOnceAllComplete) {
  server_.Get(R"(/n/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("number " + request.matches[1].str(), "text/plain");
  });
  constexpr int kCount = 50;
  std::vector<std::unique_ptr<WebRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(std::make_unique<WebRequest>(HttpMethod::Get, Url("/n/" + std::to_string(i))));
    requests.back()->Send();
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(AwaitDone(*requests[i])) << i;
    EXPECT_EQ(requests[i]->Error(), "") << i;
    EXPECT_EQ(requests[i]->Text(), "number " + std::to_string(i));
  }
}

TEST_F(WebRequestTest, TotalTimeoutEndsAHeldRequest) {
  WebRequest request(HttpMethod::Get, Url("/held"));
  request.SetTimeout(milliseconds(200));
  request.Send();
  ASSERT_TRUE(AwaitDone(request));
  EXPECT_NE(request.Error().find("timed out"), std::string::npos) << request.Error();
  EXPECT_EQ(request.ResponseCode(), 0);
}

TEST_F(WebRequestTest, ShutdownFailsRequestsInFlightAndTheTransportRestarts) {
  WebRequest request(HttpMethod::Get, Url("/held"));
  request.Send();
  ASSERT_TRUE(held_->AwaitWaiters(1, kPatience));

  WebTransport::Shutdown();
  EXPECT_TRUE(request.IsDone());
  EXPECT_EQ(request.Error(), "Web transport shut down");

  held_->Open();
  EXPECT_EQ(Fetch(Url("/hello"))->Text(), "hello world");
}

TEST_F(WebRequestTest, InvalidHeaderIsRefusedBeforeAnythingIsSent) {
  WebRequest request(HttpMethod::Get, Url("/hello"), {{"X-Note", "1\r\nX-Injected: 1"}});
  request.Send();
  ASSERT_TRUE(AwaitDone(request));
  EXPECT_EQ(request.Error(), "Invalid request header: X-Note");
  EXPECT_TRUE(server_.Requests().empty());
}

// A scratch folder of this test process, removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("kingdoms_web_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

using LocalAddressTest = TempFolderTest;
using LocalHttpServerTest = TempFolderTest;

TEST_F(LocalAddressTest, FileAddressesReadLocalFiles) {
  std::ofstream(folder_ / "bundle one.bin", std::ios::binary) << "bundle bytes";

  WebRequest found(HttpMethod::Get, "file://" + folder_.string() + "/bundle%20one.bin");
  EXPECT_FALSE(found.IsDone());
  found.Send();
  ASSERT_TRUE(AwaitDone(found));
  EXPECT_EQ(found.Error(), "");
  EXPECT_EQ(found.Text(), "bundle bytes");
  EXPECT_EQ(found.DownloadProgress(), 1.0f);
  EXPECT_EQ(found.ResponseCode(), 0);

  const std::string missingPath = (folder_ / "missing.bin").string();
  WebRequest missing(HttpMethod::Get, "file://" + missingPath);
  missing.Send();
  ASSERT_TRUE(AwaitDone(missing));
  EXPECT_EQ(missing.Error(), "Cannot open file: " + missingPath + ": No such file or directory");
  EXPECT_EQ(missing.DownloadProgress(), 0.0f);
  EXPECT_TRUE(missing.Bytes().empty());
}

TEST(UnsupportedAddressTest, FailsWithAClearError) {
  const struct {
    const char* url;
    const char* error;
  } cases[] = {
      {"ftp://user:secret@host/x", "Unsupported address scheme: ftp"},
      {"jar:file:///data/app.apk!/assets/x", "Unsupported address scheme: jar"},
      {"version.cfg", "Unsupported address: version.cfg"},
  };
  for (const auto& c : cases) {
    WebRequest request(HttpMethod::Get, c.url);
    EXPECT_FALSE(request.IsDone()) << c.url;
    request.Send();
    ASSERT_TRUE(AwaitDone(request)) << c.url;
    EXPECT_EQ(request.Error(), c.error);
  }
}

TEST(SchemeHandlerTest, RegisteredHandlerServesItsAddressesOnTheTransferThread) {
  std::atomic<bool> calledOnTestThread{false};
  const std::thread::id testThread = std::this_thread::get_id();
  WebSchemeHandlers::Register("jar:file://", [&](const std::string& url) -> Result<WebBytes> {
    if (std::this_thread::get_id() == testThread) calledOnTestThread = true;
    if (url.ends_with("!/assets/present")) return WebBytes{1, 2, 3};
    return Status::Error("No entry in package: " + url);
  });
  struct Unregister {
    ~Unregister() { WebSchemeHandlers::Unregister("jar:file://"); }
  } unregister;

  WebRequest present(HttpMethod::Get, "jar:file:///data/app.apk!/assets/present");
  WebRequest absent(HttpMethod::Get, "jar:file:///data/app.apk!/assets/absent");
  present.Send();
  absent.Send();
  ASSERT_TRUE(AwaitDone(present));
  ASSERT_TRUE(AwaitDone(absent));
  EXPECT_EQ(present.Error(), "");
  EXPECT_EQ(present.Bytes(), (WebBytes{1, 2, 3}));
  EXPECT_EQ(present.DownloadProgress(), 1.0f);
  EXPECT_EQ(absent.Error(), "No entry in package: jar:file:///data/app.apk!/assets/absent");
  EXPECT_FALSE(calledOnTestThread);
}

TEST_F(LocalHttpServerTest, ServesFolderWithRangesAndRecordsRequests) {
  std::ofstream(folder_ / "data.bin", std::ios::binary) << "0123456789";
  LocalHttpServer server;
  ASSERT_TRUE(server.ServeFolder("/files", folder_.string()));
  ASSERT_TRUE(server.Start());

  WebRequest ranged(HttpMethod::Get, server.Url("/files/data.bin"), {{"Range", "bytes=2-5"}});
  ranged.Send();
  ASSERT_TRUE(AwaitDone(ranged));
  EXPECT_EQ(ranged.Error(), "");
  EXPECT_EQ(ranged.ResponseCode(), 206);
  EXPECT_EQ(ranged.Text(), "2345");
  EXPECT_EQ(ranged.ResponseHeader("Content-Range"), "bytes 2-5/10");

  const auto received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/files/data.bin");
}

}  // namespace
}  // namespace kingdoms
