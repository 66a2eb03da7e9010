// kingdoms-devserver: the development servers, until SIGINT or SIGTERM. The game side listens for
// clients, speaks the client's wire protocol from the server's end and answers with a server-side
// Lua script (--schema and --script); the content side serves a release folder over HTTP
// (--content), failing chosen paths on request. Either side, or both, in one process.
#include <CLI/CLI.hpp>
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "devserver/content_server.h"
#include "devserver/game_server.h"
#include "diagnostics/logger.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

// Filled by main from the command line and only read by RunServers. An empty path leaves its side
// out, a port of 0 asks for any free one, and both time limits are in seconds until Milliseconds
// converts them. The three fault lists keep the raw text, which AddFault parses later.
struct DevServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 0;
  std::string schemaPath;
  std::string scriptPath;
  double scriptTimeLimit = 1;
  double idleTimeout = 10;
  bool logMessages = false;
  std::string contentFolder;
  std::uint16_t httpPort = 0;
  std::vector<std::string> failures;  // PATH=STATUS
  std::vector<std::string> drops;     // PATH=BYTES
  std::vector<std::string> delays;    // PATH=SECONDS
};

// "PATH=VALUE" into the fault table; false when the text has no "=" or the value is no number.
bool AddFault(const std::string& text, std::map<std::string, ContentFault>& faults, int kind) {
  // The last "=" splits the text, so a path may itself hold one: "a=b.txt=404" gives the path
  // "a=b.txt" and the value 404. A text that starts with its only "=" has no path and is refused.
  const std::size_t equals = text.rfind('=');
  if (equals == std::string::npos || equals == 0) return false;
  const std::string path = text.substr(0, equals);
  char* end = nullptr;
  const double value = std::strtod(text.c_str() + equals + 1, &end);
  // The number must have at least one character and run to the end of the text, so "x=" and "x=5s"
  // both fail, as does a negative value.
  if (end == text.c_str() + equals + 1 || *end != '\0' || value < 0) return false;
  // The entry is made on first mention and found again afterwards, so a status, a drop and a delay
  // for one path add up in one ContentFault. The same kind given twice for a path keeps the later
  // value.
  ContentFault& fault = faults[path];
  // The kinds follow the order of the lists in RunServers: 0 status, 1 bytes, 2 seconds. The casts
  // cut off a fraction, so 404.9 becomes 404; only the delay keeps it.
  if (kind == 0) fault.status = static_cast<int>(value);
  if (kind == 1) fault.dropAfter = static_cast<long>(value);
  if (kind == 2) fault.delay = value;
  return true;
}

// Gives back the exit status 1, so that a caller can report and leave in one return statement.
int Fail(const std::string& text) {
  std::fprintf(stderr, "kingdoms-devserver: %s\n", text.c_str());
  return 1;
}

// Adding 0.5 before the cast, which truncates, rounds to the nearest millisecond: 0.0126 s is
// 12.6, then 13.1, then 13. This holds for values of zero or more, which the range checks in main
// ensure.
std::chrono::milliseconds Milliseconds(double seconds) {
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

int RunServers(const DevServerOptions& options) {
  // One of the two paths is enough to count as wanting the game side, so a forgotten --schema or
  // --script is reported below instead of the side being silently left out.
  const bool gameSide = !options.schemaPath.empty() || !options.scriptPath.empty();
  if (!gameSide && options.contentFolder.empty()) return Fail("nothing to serve: give --schema and --script, or --content");
  if (gameSide && (options.schemaPath.empty() || options.scriptPath.empty())) {
    return Fail("the game side needs both --schema and --script");
  }
  ContentServerOptions content;
  content.folder = options.contentFolder;
  content.address = options.listen;
  content.port = options.httpPort;
  content.onLog = [](const std::string& line) { Logger::Log("http {0}", line); };
  // The fault texts are parsed even when no --content is given, so a malformed one ends the
  // program in either case.
  for (int kind = 0; kind < 3; ++kind) {
    for (const std::string& text : kind == 0 ? options.failures : kind == 1 ? options.drops : options.delays) {
      if (!AddFault(text, content.faults, kind)) return Fail("not PATH=NUMBER: " + text);
    }
  }
  GameServerOptions server;
  server.address = options.listen;
  server.port = options.port;
  server.scriptName = options.scriptPath;
  server.scriptTimeLimit = Milliseconds(options.scriptTimeLimit);
  server.idleTimeout = Milliseconds(options.idleTimeout);
  server.logMessages = options.logMessages;
  // Both files are read before a server starts, so a wrong path ends the program with nothing yet
  // to stop.
  if (gameSide) {
    const auto schema = ReadWholeFile(options.schemaPath);
    if (!schema) return Fail("cannot read the protocol schema " + options.schemaPath);
    const auto script = ReadWholeFile(options.scriptPath);
    if (!script) return Fail("cannot read the server script " + options.scriptPath);
    server.schemaJson = *schema;
    server.scriptText = *script;
  }
  // The signals are taken here, on this thread, whatever the server thread is doing: blocked
  // before the server thread starts (it inherits the mask) and waited for below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Made even without a content folder, but started only with one. The options were moved into it,
  // so the lines below use the caller's own copy of the folder name.
  ContentServer contentServer(std::move(content));
  if (!options.contentFolder.empty()) {
    if (!contentServer.Start()) return Fail("the content server did not start: is " + options.contentFolder + " a folder?");
    std::printf("content server serving %s on %s port %d\n", options.contentFolder.c_str(), options.listen.c_str(),
                contentServer.port());
  }
  GameServer gameServer(std::move(server));
  if (gameSide) {
    if (!gameServer.Start()) return Fail("the game server did not start (see the lines above)");
    std::printf("game server listening on %s port %u\n", options.listen.c_str(), gameServer.port());
  }
  // Output to a pipe is buffered in blocks; without the flush, a program reading the chosen ports
  // would wait for as long as the servers run.
  std::fflush(stdout);
  int signal = 0;
  // sigwait answers 0 once it has taken one of the blocked signals; any other answer is an error
  // and the wait is repeated.
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  Logger::Log("signal {0}: stopping", signal);
  if (gameSide) gameServer.Stop();
  contentServer.Stop();
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::DevServerOptions options;
  CLI::App app{"kingdoms-devserver: the development game and content servers"};
  app.set_version_flag("--version", std::string("kingdoms-devserver ") + KINGDOMS_VERSION);
  app.add_option("--listen", options.listen, "the address to listen on (an IP address)")->capture_default_str();
  app.add_option("--port", options.port, "the TCP port (0: any free port, printed on start)")->capture_default_str();
  app.add_option("--schema", options.schemaPath, "the protocol schema (ptcl.json) of the game side");
  app.add_option("--script", options.scriptPath, "the server script (Lua) of the game side");
  app.add_option("--content", options.contentFolder, "a release folder to serve over HTTP (the content side)");
  app.add_option("--http-port", options.httpPort, "the content side's TCP port (0: any free port, printed on start)")
      ->capture_default_str();
  // These three lists may hold several entries each. Their form is checked by AddFault and not by
  // CLI11, so a bad entry ends with status 1 from Fail.
  app.add_option("--fail", options.failures, "PATH=STATUS: answer that path with that HTTP status");
  app.add_option("--drop", options.drops, "PATH=BYTES: drop the connection after that many bytes of the file");
  app.add_option("--delay", options.delays, "PATH=SECONDS: wait before answering that path");
  // The lower bound of 0.001 here and for the idle timeout is one millisecond, so neither limit
  // can round down to zero.
  app.add_option("--script-time-limit", options.scriptTimeLimit,
                 "seconds one script callback may run before it is ended with an error")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 3600.0));
  app.add_option("--idle-timeout", options.idleTimeout,
                 "seconds a client may stall mid-greeting, mid-frame or with 4 MiB unread")
      ->capture_default_str()
      ->check(CLI::Range(0.001, 86400.0));
  app.add_flag("--log-messages", options.logMessages, "log every message received and sent (debug level)");
  // Returns from main on --help, --version and a command line that does not parse, so RunServers
  // is reached only with options that passed their checks.
  CLI11_PARSE(app, argc, argv);
  return kingdoms::RunServers(options);
}
