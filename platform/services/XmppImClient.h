#pragma once
// The messaging client on a real XMPP server (libstrophe): the local store, the session
// and the delegates are LocalImClient's; this class adds the connection. Sign-in opens an
// XMPP session as <user>@<domain> and waits for the server's answer; the connection runs
// on a thread of its own and, when it drops, comes back with growing pauses (0.5 s,
// doubling to 30 s) until sign-out. Received chat and group messages are stored and
// handed to the delegates on the main queue; a conflict (the same account signed in on
// another device) signs this client out and tells the delegates.
//
// On the wire a message is <message type="chat|groupchat"> with the text (or a command's
// action) as <body> and the extension, whole, as JSON text in <ext xmlns="urn:kwl:im">
// (kind="cmd" marks a command). Messages of the server's own account ("kwl-server") are
// marked fromServer; only they may name the user a text is relayed for (sender="<user>")
// or the group a notice belongs to (group="<id>"). Groups are rooms of the
// "conference.<domain>" service whose local part is the group's id; this client enters a
// room with its user name as nickname.
//
// A text counts as sent only on the server's answer: a group text when its room passes it on,
// a one-to-one text when the server answers a ping written after it (it handles one
// client's stanzas in order). A refusal from exactly the room's or the addressee's address
// fails it, and so do a connection that drops first and no answer within 15 s; a refusal
// from anyone else (a room's occupant among them) is no answer. Texts longer than receivers
// keep (2000 characters, or an extension over 32 KB) fail at once. A live message is dated
// when it arrives; an archive's result by the archive. Catching up: on entering a room, and
// for the user's own archive at each connection, the client asks the archive (XEP-0313,
// pages of 50, newest first, at most 500) for what came after the archive's id of the newest
// message received from it, dropped ones included; with none received yet, a room from its
// start (within the same 500), the user's own archive its newest page; when the user's own
// archive no longer holds that id (more came meanwhile than it keeps), all of it (at most
// 1,000, what the server keeps), so that nothing between what waited offline and the newest
// page is skipped. A catch-up the archive fails (an error, or "wait" past 10 tries) leaves the
// mark where it was for the rest of the connection, so the next connection asks again from
// there. Each catch-up has a
// query id nobody can guess, and its answers count only from exactly the address asked (the
// room's, or the user's own account). A page the archive answers "wait" for is asked again
// after a pause. A room that refuses an entry for now (an error of type "wait", e.g. the
// server's bound on presences), or leaves it unanswered for 10 s, is entered again after a
// pause that doubles from 1 s up to 30 s; a text to a room being entered waits for the entry
// (up to 90 s) instead of being written where the room would refuse it. A connection that
// comes back after a drop tells the delegates
// (imClientDidReconnect), since a one-time notice may have been missed meanwhile.
//
// Configuration: {"xmpp": {"host": "127.0.0.1", "port": 5222, "domain": "localhost",
// "resource": "kwl", "server_account": "kwl-server"}}. Passwords are held in memory only
// and never logged.
// Any thread; delegates on the main queue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/services/LocalImClient.h"

namespace services {

struct XmppSettings {
  std::string host = "127.0.0.1";
  int port = 5222;
  std::string domain = "localhost";
  std::string resource = "kwl";
  // The server's own account, whose messages are the server's notices and relayed texts.
  std::string serverAccount = "kwl-server";
  std::chrono::milliseconds loginTimeout{10000};
  std::chrono::milliseconds firstRetryDelay{500};
  std::chrono::milliseconds maxRetryDelay{30000};

  static XmppSettings fromConfiguration(const foundation::Value& configuration);
};

class XmppImClient : public LocalImClient {
 public:
  XmppImClient(std::string databasePath, const foundation::Value& configuration);
  ~XmppImClient() override;

  foundation::Status login(const std::string& username, const std::string& password) override;
  foundation::Status logout(ImDeviceTokenUnbinding unbinding) override;
  void sendMessage(ImMessage message, SendCompletion completion) override;
  // Signed in means a session on the server was opened with a password this run (it may be
  // coming back after a drop); a user restored from the store alone is not signed in.
  bool isLoggedIn() const override;

  // Enters the group's room, so its messages reach this client (the server keeps who
  // may enter). Any thread; the answer is not awaited.
  void joinGroup(const std::string& groupId) override;
  // Whether the XMPP session is open now.
  bool isConnected() const;
  // How many times the connection was opened again after a drop.
  int reconnectCount() const;
  // The room address of a group: "<group id>@conference.<domain>".
  std::string groupJid(const std::string& groupId) const;

  struct Connection;

 private:
  enum class Phase { Idle, Connecting, Online, Waiting, Failed };
  void run();
  void stopThread();

  XmppSettings settings_;
  std::shared_ptr<Connection> connection_;
  std::thread thread_;
};

}  // namespace services
