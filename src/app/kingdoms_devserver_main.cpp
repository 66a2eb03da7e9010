// kingdoms-devserver: the development game server. Listens for clients, speaks the client's
// wire protocol from the server's end and answers with a server-side Lua script until SIGINT or
// SIGTERM.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "devserver/game_server.h"
#include "platform/device/read_file.h"

namespace kingdoms {
namespace {

struct DevServerOptions {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 0;
  std::string schemaPath;
  std::string scriptPath;
};

int Fail(const std::string& text) {
  std::fprintf(stderr, "kingdoms-devserver: %s\n", text.c_str());
  return 1;
}

int RunGameServer(const DevServerOptions& options) {
  GameServerOptions server;
  server.address = options.listen;
  server.port = options.port;
  server.scriptName = options.scriptPath;
  server.stopOnSignals = true;
  const auto schema = ReadWholeFile(options.schemaPath);
  if (!schema) return Fail("cannot read the protocol schema " + options.schemaPath);
  const auto script = ReadWholeFile(options.scriptPath);
  if (!script) return Fail("cannot read the server script " + options.scriptPath);
  server.schemaJson = *schema;
  server.scriptText = *script;
  GameServer gameServer(std::move(server));
  if (!gameServer.Start()) return Fail("the game server did not start (see the lines above)");
  std::printf("game server listening on %s port %u\n", options.listen.c_str(), gameServer.port());
  std::fflush(stdout);
  gameServer.Wait();
  gameServer.Stop();
  return 0;
}

}  // namespace
}  // namespace kingdoms

int main(int argc, char** argv) {
  kingdoms::DevServerOptions options;
  CLI::App app{"kingdoms-devserver: the development game server"};
  app.add_option("--listen", options.listen, "the address to listen on (an IP address)");
  app.add_option("--port", options.port, "the TCP port (0: any free port, printed on start)");
  app.add_option("--schema", options.schemaPath, "the protocol schema (ptcl.json)")->required();
  app.add_option("--script", options.scriptPath, "the server script (Lua)")->required();
  CLI11_PARSE(app, argc, argv);
  return kingdoms::RunGameServer(options);
}
