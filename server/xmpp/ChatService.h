#pragma once
// The messaging server of the local back end: Prosody run as a child process (like the
// ingest's nginx) on 127.0.0.1, configured, logging and keeping its data in
// <data folder>/chat, counted as started once it takes clients. The
// back end stays the authority on users: Prosody checks every sign-in against the salted
// hashes that ChatAccounts (ChatAccounts.h) writes into its account store; no password is
// kept in clear. A user's messaging password is derived from the back end's key and
// travels only in the signed-in user's own replies. The back end's sends and group
// changes go through the bridge (XmppBridge.h).
//
// Prosody is supervised: when it ends without stop(), it is started again at once (then
// with pauses growing from 250 ms to 4 s while it keeps ending) and the bridge is told to
// come back without waiting out its pause. Clients only on loopback: the streams are not
// encrypted, so another address is refused at start.
//
// The customer-service account is the back end's own: its desk (ServiceDesk.h) signs in as
// it and keeps what users write to it in <data folder>/chat/service-desk.sqlite.
//
// start and stop from one thread at a time; the rest from any thread.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <functional>
#include <vector>

#include "server/xmpp/ChatAccounts.h"
#include "server/xmpp/ServiceDesk.h"
#include "server/xmpp/XmppBridge.h"

namespace live {
class NginxProcess;
}

namespace chat {

struct ChatServiceOptions {
  std::string dataDir;  // <data folder>/chat
  std::string bindHost = "127.0.0.1";
  int clientPort = 0;     // 0: a free port
  std::string domain = "localhost";
  std::string program = "/usr/bin/prosody";
  std::function<void(const std::string&)> log;
  // Called on the bridge's thread each time its link opens (XmppBridge's linkOpened).
  std::function<void()> linkOpened;
};

// The customer-service account's messaging name: the back end's own, never a user's.
inline constexpr const char* kCustomerServiceUser = "kwl-service";

struct ChatCredentials {
  std::string username;
  std::string password;
};

class ChatService {
 public:
  explicit ChatService(ChatServiceOptions options);
  ~ChatService();

  // False, with `error` naming what failed, when Prosody or its accounts cannot start.
  bool start(std::string* error);
  void stop();

  int clientPort() const { return clientPort_; }
  const std::string& domain() const { return options_.domain; }
  // The user's messaging name (their id) and password, made on first use; nullopt when the
  // accounts file fails.
  std::optional<ChatCredentials> credentials(std::int64_t userId);
  // Shuts the user out: their record is locked at once (their password no longer signs in,
  // credentials() gives none) and the ending of their open sessions is queued on the bridge
  // (bridge().flush() waits for it). False when the record cannot be written.
  bool shutOut(std::int64_t userId);
  // Lets a shut user in again with their own password; false when the record cannot be
  // written.
  bool letIn(std::int64_t userId);
  // The users shut out now.
  std::vector<std::int64_t> shutOutUsers() const;
  XmppBridge& bridge() { return *bridge_; }
  // The customer-service desk (after start()).
  ServiceDesk& serviceDesk() { return *desk_; }
  // Whether the bridge's links are open (sends queue until they are).
  bool bridgeReady() const { return bridge_ && bridge_->ready(); }
  // The rooms Prosody keeps (their names, "g<id>"), read from its room store.
  std::vector<std::string> keptRooms() const;
  // How many times Prosody was started again after it ended by itself.
  int restarts() const;
  // Prosody's process id now (0 while it is down).
  int prosodyPid() const;

 private:
  // False when Prosody does not listen on its port; `portTaken` says when another program
  // holds that port.
  bool startProsody(std::string* error, bool* portTaken = nullptr);
  void supervise();

  std::string configPath_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;     // Prosody ended without stop()
  bool stopping_ = false;
  int restarts_ = 0;
  std::thread supervisor_;
  ChatServiceOptions options_;
  int clientPort_ = 0;
  std::unique_ptr<ChatAccounts> accounts_;
  std::unique_ptr<live::NginxProcess> process_;
  std::unique_ptr<XmppBridge> bridge_;
  std::unique_ptr<ServiceDesk> desk_;
};

}  // namespace chat
