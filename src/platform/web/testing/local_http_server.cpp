#include "platform/web/testing/local_http_server.h"

#include <sys/socket.h>

#include <utility>

namespace kingdoms {
namespace {

// Enough workers for the requests a test holds at a gate plus the ones it still wants answered.
constexpr std::size_t kWorkerThreads = 64;

}  // namespace

#if defined(__SANITIZE_THREAD__)
// The server library is not built with ThreadSanitizer. Its function-local statics are read on the
// fast path without the guard calls the sanitizer watches, which it then reports as races between
// worker threads; what the library itself does is left out, the handlers' code is still checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

// The library listens with a backlog of 5, too short for a burst of parallel connections (the
// kernel would drop the rest and the clients would retry a second later); this widens it.
class LocalHttpServer::Server : public httplib::Server {
 public:
  void WidenBacklog() { ::listen(svr_sock_.load(), SOMAXCONN); }
};

void ResponseGate::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

void ResponseGate::Wait() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return open_; });
  --waiters_;
}

bool ResponseGate::AwaitWaiters(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return waiters_ >= count; });
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<Server>()) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // One request per connection: a worker waiting on an idle keep-alive connection would hold up
  // Stop() for the whole keep-alive time.
  server_->set_keep_alive_max_count(1);
  server_->Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Dispatch(rq, rs); });
  server_->Post(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Dispatch(rq, rs); });
  server_->set_file_request_handler([this](const httplib::Request& rq, httplib::Response&) { Record(rq); });
}

LocalHttpServer::~LocalHttpServer() { Stop(); }

void LocalHttpServer::Get(std::string pattern, Handler handler) {
  AddRoute("GET", std::move(pattern), std::move(handler));
}

void LocalHttpServer::Post(std::string pattern, Handler handler) {
  AddRoute("POST", std::move(pattern), std::move(handler));
}

bool LocalHttpServer::ServeFolder(const std::string& mountPoint, const std::string& folder) {
  return server_->set_mount_point(mountPoint, folder);
}

bool LocalHttpServer::Start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ < 0) return false;
  server_->WidenBacklog();
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket already accepts connections; waiting for the loop matters for Stop(), which only
  // ends a server that is running.
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

void LocalHttpServer::Stop() {
  std::vector<std::shared_ptr<ResponseGate>> gates;
  {
    std::lock_guard lock(mutex_);
    gates = gates_;
  }
  for (const auto& gate : gates) gate->Open();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string LocalHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string LocalHttpServer::Url(std::string_view path) const { return BaseUrl() + std::string(path); }

std::vector<LocalHttpServer::RecordedRequest> LocalHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::shared_ptr<ResponseGate> LocalHttpServer::NewGate() {
  auto gate = std::make_shared<ResponseGate>();
  std::lock_guard lock(mutex_);
  gates_.push_back(gate);
  return gate;
}

void LocalHttpServer::AddRoute(std::string method, std::string pattern, Handler handler) {
  Route route{std::move(method), std::regex(pattern), std::move(handler)};
  std::lock_guard lock(mutex_);
  routes_.push_back(std::move(route));
}

void LocalHttpServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
  Record(request);
  // The copy carries the route's own pattern match in `matches`.
  httplib::Request routed = request;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if (it->method == routed.method && std::regex_match(routed.path, routed.matches, it->pattern)) {
        handler = it->handler;
        break;
      }
    }
  }
  if (!handler) {
    response.status = 404;
    response.set_content("Not Found", "text/plain");
    return;
  }
  handler(routed, response);
}

void LocalHttpServer::Record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back({request.method, request.path, request.headers, request.body});
}

}  // namespace kingdoms
