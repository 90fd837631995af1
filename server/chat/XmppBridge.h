#pragma once
// The back end's link to its messaging server, on a thread of its own: the back end's own
// account (an admin of the server, owner of every room), which
// - sends the texts the back end relays for a user and its own notices and commands. Only
//   this account's messages may name a sender (<ext sender="<user id>">) or a group
//   (group="<group id>"), so a client can tell them from what users send;
// - creates a group's room (members-only, persistent), sets who is a member (their
//   nickname reserved as their user name), and destroys it;
// - ends a shut account's open sessions.
// It comes back after a drop, with growing pauses. A message is one <message> with the
// text as <body> and the extension, whole, as JSON in <ext xmlns="urn:kwl:im">.
//
// Every stanza's id is "kwl-<random token of this run>-<n>", so ids stay unique across
// restarts of the back end.
//
// Any thread; calls only queue work and return at once, except relayToUser and flush, which
// wait for the server's word. Work queued while a link is down waits for it (bounded; the
// oldest is dropped and logged past 10,000). stop() writes out what is queued when the link
// is open and waits (bounded) for the server to have handled it; what is asked after stop()
// began is refused.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _xmpp_ctx_t;
struct _xmpp_conn_t;

namespace chat {

struct BridgeSettings {
  std::string host = "127.0.0.1";
  int clientPort = 0;
  std::string domain = "localhost";
  std::string adminUser;      // local part of the admin account
  std::string adminPassword;
  std::function<void(const std::string&)> log;
  // Called on the bridge's thread each time the link opens (at start and after every
  // restart of the messaging server), before anything queued is written: the place to
  // queue what brings the server's rooms into line with the back end's data.
  std::function<void()> linkOpened;
};

class XmppBridge {
 public:
  explicit XmppBridge(BridgeSettings settings);
  ~XmppBridge();
  XmppBridge(const XmppBridge&) = delete;
  XmppBridge& operator=(const XmppBridge&) = delete;

  void start();
  void stop();
  // The link is open.
  bool ready() const;

  enum class Kind { Text, Command };
  // To the user <toUser>@<domain>, relayed for `fromUser` (empty: the server's own). With
  // a group, the message belongs to that group's conversation (a notice or command to one
  // member).
  void sendToUser(const std::string& fromUser, const std::string& toUser, Kind kind, const std::string& body,
                  const std::string& extJson, const std::string& groupId = "");
  // Like sendToUser, but waits (at most `timeout`) until the messaging server has taken
  // the message: delivered it or kept it for the absent user (the server answers a ping
  // sent after it on the same stream, and handles a stream's stanzas in order). False when
  // the link is down or drops first, or time runs out; a message not yet written by then
  // is not sent at all.
  // `stanzaId`, when given, is the message's id (the sender's own, so that a resend carries
  // the same id and the receiver keeps one copy); else the bridge makes one.
  bool relayToUser(const std::string& fromUser, const std::string& toUser, Kind kind, const std::string& body,
                   const std::string& extJson, std::chrono::milliseconds timeout, const std::string& stanzaId = "");
  // Waits (at most `timeout`) until the messaging server has handled everything queued
  // before this call (room and member changes); false when the link is down or drops first.
  bool flush(std::chrono::milliseconds timeout);
  // The next attempt to open a lost link is made now (the messaging server is back).
  void retryNow();
  // Makes the room when missing and sets its members to exactly these users: `removed` lose
  // their membership at once, and any other member the room still lists (a change lost in
  // a restart) after the room's answer to its member list.
  void setGroupMembers(const std::string& groupId, const std::vector<std::string>& users,
                       const std::vector<std::string>& removed);
  void destroyGroup(const std::string& groupId);
  // Ends every open session of <user>@<domain> on the messaging server (a command that the
  // server's guard module takes from this account only).
  void endSessions(const std::string& user);

  struct Links;

 private:
  // Queues `write`, then a ping, and waits for the server's answer to the ping.
  bool confirmed(std::function<void(::_xmpp_ctx_t*, ::_xmpp_conn_t*)> write, std::chrono::milliseconds timeout);
  void run();
  BridgeSettings settings_;
  std::shared_ptr<Links> links_;
  std::thread thread_;
};

}  // namespace chat
