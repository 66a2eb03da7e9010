// ContentServer: the development content server. Serves one folder over HTTP, with Range
// requests, as the content server of a release does (kingdoms-pack release lays the folder out),
// and can be told to misbehave on chosen paths so that the client's failure paths can be tried.
//
// Faults, per exact request path ("/res/1.0.0.1-1.0.0.2/update.zip"):
//   status   answer with this HTTP status and a short text body instead of the file;
//   dropAfter send the file's headers and this many bytes of it, then drop the connection;
//   delay    wait this many seconds before answering.
// Paths that leave the folder ("..") and files that do not exist answer 404.
//
// Every request is logged in one line: "GET /res/version.cfg 200 53" (method, path, status,
// bytes of the answer's body; "dropped after N" for a drop).
//
// Thread-safety: Start and Stop from one thread; requests are answered on the server's own
// threads; the log callback is called there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace kingdoms {

struct ContentFault {
  int status = 0;        // 0: serve the file
  long dropAfter = -1;   // -1: send it whole
  double delay = 0;      // seconds
};

struct ContentServerOptions {
  std::string folder;
  std::string address = "127.0.0.1";
  int port = 0;  // 0: a free port
  std::map<std::string, ContentFault> faults;
  std::function<void(const std::string& line)> onLog;
};

class ContentServer {
 public:
  explicit ContentServer(ContentServerOptions options);
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // False when the folder is missing or the address cannot be bound.
  bool Start();
  void Stop();
  int port() const { return port_; }

 private:
  class Server;
  ContentServerOptions options_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace kingdoms
