// kwl-server: the local back end of kwl. Parses the command line, reads the configuration,
// runs the server until SIGINT or SIGTERM, and exits 0 after a clean stop, 1 when it could
// not start and 2 for a bad command line.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "server/app/CommandLine.h"
#include "server/app/EdgeApp.h"
#include "server/app/ServerApp.h"
#include "server/core/ServerConfigFile.h"
#include "server/development/DevelopmentCommands.h"
#include "server/http/OpenFileLimit.h"

// Each mode returns from the block that handles it, in a fixed order: help, the development
// commands, the edge, then the full server. The commands come before the configuration is read, so
// a broken configuration file does not stop them.
int main(int argc, char** argv) {
  using namespace kwlserver;
  std::string error;
  auto line = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!line) {
    std::fprintf(stderr, "kwl-server: %s\n%s", error.c_str(), CommandLine::usage().c_str());
    return 2;
  }
  if (line->help) {
    std::fputs(CommandLine::usage().c_str(), stdout);
    return 0;
  }
  line->applyEnvironment();
  if (line->setRealName || line->setVip || line->setVideoCertificate) {
    // One command runs per call. When several are given the order of the tests decides: the real
    // name goes before the VIP, and both before the video certificate.
    const int status = line->setRealName ? DevelopmentCommands::setRealName(line->dataDir, *line->setRealName, &error)
                       : line->setVip    ? DevelopmentCommands::setVip(line->dataDir, *line->setVip, &error)
                                         : DevelopmentCommands::setVideoCertificate(
                                               line->dataDir, *line->setVideoCertificate, &error);
    if (status != 0) std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
    return status;
  }
  if (line->setAgent) {
    const int status = DevelopmentCommands::setAgent(line->dataDir, *line->setAgent, &error);
    if (status != 0) std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
    return status;
  }
  if (line->setRoomAdmin) {
    const int status = DevelopmentCommands::setRoomAdmin(line->dataDir, *line->setRoomAdmin, &error);
    if (status != 0) std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
    return status;
  }

  ServerAppOptions options;
  // Kept outside the block below because the OAuth settings are parsed from the same text later.
  std::optional<std::string> configText;
  if (line->configPath) {
    configText = ServerConfigFile::read(*line->configPath, &error);
    auto config = configText ? ServerConfig::fromJsonText(*configText, &error) : std::nullopt;
    if (!config) {
      // The path is printed only when the text was read and did not parse; after a failed read
      // `error` stands alone.
      std::fprintf(stderr, "kwl-server: configuration %s%s\n", configText ? (*line->configPath + ": ").c_str() : "",
                   error.c_str());
      return 1;
    }
    options.config = *config;
  }
  // Must follow the assignment of the whole configuration above, which would otherwise overwrite
  // the outbox given on the command line.
  if (line->smsOutbox) options.config.smsOutbox = line->smsOutbox;
  options.paymentSandbox = line->paymentSandbox;
  if (line->oauthPeer) {
    options.oauthPeer = DevelopmentOAuthSettings{};
    if (configText) {
      auto settings = DevelopmentOAuthSettings::fromJsonText(*configText, &error);
      if (!settings) {
        std::fprintf(stderr, "kwl-server: configuration %s: %s\n", line->configPath->c_str(), error.c_str());
        return 1;
      }
      options.oauthPeer = *settings;
    }
  }
  options.dataDir = line->dataDir;
  options.port = line->port;
  options.testPort = line->testPort;
  // With no chat port given, port 8080 leads to chat port 8482, while port 0 leads to 0.
  options.chatPort = line->chatPort.value_or(line->port == 0 ? 0 : 8482);

  // Signals are taken by this thread alone: block them before any other thread exists.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so it has to be set before start(). sigwait() needs it too: an
  // unblocked SIGTERM would end the process without stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a socket whose peer has gone then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Every viewer and every idle connection holds a socket: as many as the system lets us.
  raiseOpenFileLimit(1u << 20);

  if (line->edgeOf) {
    EdgeAppOptions edge;
    edge.config = options.config;
    edge.originUrl = *line->edgeOf;
    edge.dataDir = options.dataDir;
    edge.port = options.port;
    EdgeApp app(edge);
    if (!app.start(&error)) {
      std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
      return 1;
    }
    std::printf("kwl-server: listening on %s (edge of %s); log in %s/edge.log\n", app.origin().c_str(),
                line->edgeOf->c_str(), options.dataDir.c_str());
    // Stdout into a pipe or file is buffered in full, so without the flush a parent process
    // waiting for this line would not see it while sigwait() blocks.
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    app.stop();
    return 0;
  }

  ServerApp app(options);
  if (!app.start(&error)) {
    std::fprintf(stderr, "kwl-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("kwl-server: listening on %s (test origin %s); log in %s/server.log\n", app.origin().c_str(),
              app.testOrigin().c_str(), options.dataDir.c_str());
  std::fflush(stdout);

  int received = 0;
  // A signal that came during start() has stayed pending and is taken here at once. stop() runs on
  // this thread as ordinary code, free of the limits of a signal handler.
  sigwait(&signals, &received);
  app.stop();
  return 0;
}
