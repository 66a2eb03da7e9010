/*
 * Serves the files of one folder over HTTP and can delay, fail or cut short the answers for chosen
 * paths. Start installs the request handler and the logger, binds the port and then runs the
 * server on its own thread; Stop ends that thread. The handler looks up the fault by request path,
 * applies it in the order delay, status, drop, and otherwise sends the whole file.
 */
#include "devserver/content_server.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kingdoms {

class ContentServer::Server : public httplib::Server {};

namespace {

namespace fs = std::filesystem;

// The file under `folder` that `path` names, or empty when it names none or leaves the folder.
std::string FileFor(const std::string& folder, const std::string& path) {
  // Any ".." is refused, even inside a name such as "/a..b".
  if (path.empty() || path.front() != '/' || path.find("..") != std::string::npos) return {};
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(fs::path(folder) / path.substr(1), ec);
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  // Both paths have their links resolved, so a link that leads out of the folder gives a relative
  // path starting with "..". For "/" the result is ".", which is_regular_file turns down.
  const std::string relative = fs::relative(file, root, ec).string();
  if (ec || relative.empty() || relative.starts_with("..") || !fs::is_regular_file(file, ec)) return {};
  return file.string();
}

// A file that cannot be opened gives an empty string, not an error.
std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ContentServer::ContentServer(ContentServerOptions options)
    : options_(std::move(options)), server_(std::make_unique<Server>()) {}

ContentServer::~ContentServer() { Stop(); }

bool ContentServer::Start() {
  std::error_code ec;
  if (!fs::is_directory(options_.folder, ec)) return false;
  // One request per connection: the client has to connect again for the next file.
  server_->set_keep_alive_max_count(1);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    const auto fault = options_.faults.find(request.path);
    const ContentFault none;
    const ContentFault& f = fault == options_.faults.end() ? none : fault->second;
    // Sleeps on the thread that handles this request, and comes before the status check so that a
    // failure can be delayed too.
    if (f.delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(f.delay));
    if (f.status != 0) {
      response.status = f.status;
      response.set_content("failed on purpose", "text/plain");
      return;
    }
    const std::string file = FileFor(options_.folder, request.path);
    if (file.empty()) {
      response.status = 404;
      response.set_content("Not Found", "text/plain");
      return;
    }
    // The content provider runs after this handler has returned, so it shares ownership of the
    // bytes.
    auto body = std::make_shared<std::string>(Contents(file));
    if (f.dropAfter >= 0) {
      const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(f.dropAfter), body->size());
      response.set_content_provider(body->size(), "application/octet-stream",
                                    [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                      // The full size is announced but only `keep` bytes are sent.
                                      // With 100 bytes and dropAfter 30, the first call writes 30
                                      // and the next, at offset 30, returns false. A dropAfter
                                      // beyond the size is cut to the size, and the file then
                                      // arrives whole.
                                      if (offset >= keep) return false;  // drops the connection
                                      sink.write(body->data() + offset, keep - offset);
                                      return true;
                                    });
      return;
    }
    response.set_content(*body, "application/octet-stream");  // the library answers Range requests
  });
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (!options_.onLog) return;
    const auto fault = options_.faults.find(request.path);
    std::string line = request.method + " " + request.path + " " + std::to_string(response.status) + " ";
    // Bytes from a content provider are not in response.body, so the configured count is logged
    // instead. A status fault answers before the provider is set and is logged by its body size.
    if (fault != options_.faults.end() && fault->second.dropAfter >= 0 && fault->second.status == 0) {
      line += "dropped after " + std::to_string(fault->second.dropAfter);
    } else {
      line += std::to_string(response.body.size());
    }
    if (request.has_header("Range")) line += " (" + request.get_header_value("Range") + ")";
    options_.onLog(line);
  });
  // Port 0 lets the system choose one. Binding before the thread starts means that port_ is known,
  // and a bind failure reported, when Start returns.
  port_ = options_.port == 0 ? server_->bind_to_any_port(options_.address)
                             : (server_->bind_to_port(options_.address, options_.port) ? options_.port : -1);
  if (port_ < 0) return false;
  // Start waits below until the server runs, so a caller can connect as soon as it returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
  return true;
}

void ContentServer::Stop() {
  // Makes Stop harmless after a failed Start and when the destructor repeats it. The join matters
  // because the handlers use this object.
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace kingdoms
