// kingdoms-devserver: the development game server. Listens for clients, speaks the client's
// wire protocol from the server's end and answers with a server-side Lua script until SIGINT or
// SIGTERM.
#include <CLI/CLI.hpp>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "devserver/game_server.h"
#include "diagnostics/logger.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

struct DevServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 0;
  std::string schemaPath;
  std::string scriptPath;
  double scriptTimeLimit = 1;
  double idleTimeout = 10;
  bool logMessages = false;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "kingdoms-devserver: %s\n", text.c_str());
  return 1;
}

std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

int RunGameServer(const DevServerOptions& options) {
  GameServerOptions server;
  server.address = options.listen;
  server.port = options.port;
  server.scriptName = options.scriptPath;
  server.scriptTimeLimit = Milliseconds(options.scriptTimeLimit);
  server.idleTimeout = Milliseconds(options.idleTimeout);
  server.logMessages = options.logMessages;
  const auto schema = ReadWholeFile(options.schemaPath);
  if (!schema) return Fail("cannot read the protocol schema " + options.schemaPath);
  const auto script = ReadWholeFile(options.scriptPath);
  if (!script) return Fail("cannot read the server script " + options.scriptPath);
  server.schemaJson = *schema;
  server.scriptText = *script;
  // The signals are taken here, on this thread, whatever the server thread is doing: blocked
  // before the server thread starts (it inherits the mask) and waited for below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  GameServer gameServer(std::move(server));
  if (!gameServer.Start()) return Fail("the game server did not start (see the lines above)");
  std::printf("game server listening on %s port %u\n", options.listen.c_str(), gameServer.port());
  std::fflush(stdout);
  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  Logger::Log("signal {0}: stopping", signal);
  gameServer.Stop();
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::DevServerOptions options;
  CLI::App app{"kingdoms-devserver: the development game server"};
  app.set_version_flag("--version", std::string("kingdoms-devserver ") + KINGDOMS_VERSION);
  app.add_option("--listen", options.listen, "the address to listen on (an IP address)")->capture_default_str();
  app.add_option("--port", options.port, "the TCP port (0: any free port, printed on start)")->capture_default_str();
  app.add_option("--schema", options.schemaPath, "the protocol schema (ptcl.json)")->required();
  app.add_option("--script", options.scriptPath, "the server script (Lua)")->required();
  app.add_option("--script-time-limit", options.scriptTimeLimit,
                 "seconds one script callback may run before it is ended with an error")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 3600.0));
  app.add_option("--idle-timeout", options.idleTimeout,
                 "seconds a client may stall mid-greeting, mid-frame or with 4 MiB unread")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 86400.0));
  app.add_flag("--log-messages", options.logMessages, "log every message received and sent (debug level)");
  CLI11_PARSE(app, argc, argv);
  return kingdoms::RunGameServer(options);
}
