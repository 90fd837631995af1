#pragma once
// The command line of kwl-server:
//   kwl-server [--port N] [--test-port N] [--chat-port N] [--data DIR] [--config FILE]
//              [--sms-outbox FILE] [--oauth-peer] [--payment-sandbox] [--help]
//   kwl-server --edge-of ORIGIN [--port N] [--data DIR] [--config FILE]   (an edge: live streams only)
//   kwl-server [--data DIR] --set-real-name USER_ID=STATE   (development: change a review state)
// Ports default to 8480 (production origin) and 8481 (test origin), 0 asks for a free
// port; the messaging server's port for clients defaults to 8482, or to a free port when
// --port is 0; the data folder to $XDG_DATA_HOME/kwl-server (else ~/.local/share/kwl-server);
// the configuration to $XDG_CONFIG_HOME/kwl-server/config.json when that file exists.
// Pure functions of their inputs; any thread.
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

struct CommandLine {
  int port = 8480;
  int testPort = 8481;
  std::optional<int> chatPort;
  std::string dataDir;
  std::optional<std::string> configPath;
  std::optional<std::string> smsOutbox;  // development: where SMS codes are written
  bool oauthPeer = false;                 // development: serve the OAuth peer (--oauth-peer)
  bool paymentSandbox = false;            // development: the store and payment stand-ins
  bool help = false;
  // Runs as an edge of this origin (http://host:port of another kwl-server, or an RTMP
  // application rtmp://host:port/app): only GET /live/<id>.flv, read from there.
  std::optional<std::string> edgeOf;
  std::optional<std::string> setRealName;  // development command: "USER_ID=STATE"
  std::optional<std::string> setVip;                // development command: "USER_ID=STATE"
  std::optional<std::string> setVideoCertificate;   // development command: "USER_ID=STATE"
  std::optional<std::string> setRoomAdmin;  // development command: "USER_ID=on|off"
  std::optional<std::string> setAgent;      // development command: "USER_ID=on|off"

  // nullopt and `error` for an unknown option or a bad value.
  static std::optional<CommandLine> parse(const std::vector<std::string>& arguments, std::string* error);
  // Fills the folders left empty from the environment ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $HOME).
  void applyEnvironment();
  static std::string usage();
};

}  // namespace kwlserver
