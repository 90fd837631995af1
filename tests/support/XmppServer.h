#pragma once
// A real XMPP server for tests: Prosody, started as a child process with a configuration
// written to a temporary folder that also holds its data and log, listening for clients
// on a free port of 127.0.0.1. Accounts are made with prosodyctl;
// groups are rooms of "conference.<domain>". Stopped and its folder removed at the end.
// Main thread only.
#include <sys/types.h>

#include <string>

namespace kwltest {

class XmppServer {
 public:
  static constexpr const char* kDomain = "localhost";

  XmppServer();
  ~XmppServer();
  XmppServer(const XmppServer&) = delete;
  XmppServer& operator=(const XmppServer&) = delete;

  // Starts Prosody (again, on the same ports after stop) and waits until it listens for
  // clients itself, pumping the main run loop for at most 10 s a try. A first start whose
  // port another process took meanwhile moves to another port (port() says which); a
  // restart keeps its port. False when it did not start.
  bool start();
  void stop();
  bool isRunning() const { return pid_ > 0; }

  // Makes the account <user>@localhost with this password.
  bool registerUser(const std::string& user, const std::string& password);

  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  std::string log() const;
  // The client configuration for this server: {"xmpp": {host, port, domain}} as JSON text.
  std::string clientConfiguration() const;
  static bool available();

 private:
  enum class Launch { Up, PortTaken, Failed };
  void writeConfiguration();
  Launch launch();

  std::string folder_;
  bool startedOnce_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kwltest
