// LocalHttpServer: a real HTTP server on 127.0.0.1 and an ephemeral port, for tests.
//
// A test builds one, adds routes and static folders, calls Start() and points its client at
// BaseUrl(). Start() returns once the server accepts connections; Stop() (also run by the
// destructor) waits until the server thread has ended.
//
//   Routes: Get()/Post() register a handler for a path pattern (a regular expression that must
//   match the whole path). They may be added before or after Start(); when several patterns match,
//   the one added last wins, and the request it gets has that pattern's groups in `matches`. A
//   request that matches nothing is answered 404 "Not Found". The server closes every connection
//   after one request.
//   Static files: ServeFolder() serves a folder under a mount point, with Range requests.
//   REQUIRES: called before Start().
//   Recording: every request that reaches a route, a static file or no route at all is recorded
//   (method, path, headers, body) before it is answered, so once a client has its answer the
//   record is there.
//   Gates: NewGate() gives a ResponseGate that a handler can wait on to hold its answer until
//   the test opens it. Stop() opens every gate first, so a test that fails while a request is held
//   still ends.
//
// Thread-safety: all member functions may be called from any thread; handlers run on the
// server's worker threads, several at a time.
//
// Under ThreadSanitizer this library supplies the process's default suppressions
// (__tsan_default_suppressions): the server library is not instrumented, so its own memory
// accesses are left out of the reports.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kingdoms {

// A latch a route handler waits on; see LocalHttpServer::NewGate().
class ResponseGate {
 public:
  // Lets every handler that waits, or will wait, go on.
  void Open();
  // Blocks the calling handler until Open().
  void Wait();
  // Waits up to `timeout` until at least `count` handlers are blocked in Wait(); true if so.
  bool AwaitWaiters(int count, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiters_ = 0;
};

class LocalHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
  };

  LocalHttpServer();
  ~LocalHttpServer();

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Get(std::string pattern, Handler handler);
  void Post(std::string pattern, Handler handler);
  // Serves the files of `folder` under `mountPoint` ("/files"). False when the folder is missing.
  // REQUIRES: before Start().
  bool ServeFolder(const std::string& mountPoint, const std::string& folder);

  // Binds 127.0.0.1 on a free port and starts serving. False when it cannot bind.
  // REQUIRES: not started before.
  bool Start();
  void Stop();

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>", and the same followed by `path`.
  std::string BaseUrl() const;
  std::string Url(std::string_view path) const;

  std::vector<RecordedRequest> Requests() const;
  std::shared_ptr<ResponseGate> NewGate();

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  class Server;

  void AddRoute(std::string method, std::string pattern, Handler handler);
  void Dispatch(const httplib::Request& request, httplib::Response& response);
  void Record(const httplib::Request& request);

  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = -1;

  mutable std::mutex mutex_;
  std::vector<Route> routes_;                          // guarded by mutex_
  std::vector<RecordedRequest> requests_;              // guarded by mutex_
  std::vector<std::shared_ptr<ResponseGate>> gates_;  // guarded by mutex_
};

}  // namespace kingdoms
