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
// Two lanes go out on the one admin connection. Texts, commands, removals and dissolutions
// take the first: it is written at once, in order. A room's making and member lists take the
// second, the users' changes before the line-up's: one pending piece of work per room (a
// newer member list replaces one not yet begun, and notices join the group's work not yet
// begun), written in chunks of at most kRoomWindow stanzas, the next chunk only once the
// server has answered a ping after the previous ones; so a text waits behind at most one chunk
// of room work, however much of it is queued, and the room work goes at the server's own pace.
// The users' work is taken in turns by owner, a chunk each: one owner's backlog delays another
// owner's new room by one chunk, not by all of it. Room
// work is never dropped: it is bounded by the rooms there are, and what a link's loss cut
// short begins again when it opens. A text lane past 10,000 waiting messages refuses more.
//
// Waits on the server (relayToUser, flush) are bounded per waiter (kWaitsPerWaiter) and in
// all (kWaitsInAll): past either, the call is refused at once (Busy) and nothing is sent.
//
// Any thread; calls only queue work and return at once, except relayToUser and flush, which
// wait for the server's word. Work queued while a link is down waits for it. stop() writes out
// the first lane when the link is open and waits (bounded) for the server to have handled it;
// room work not yet answered for is left to the next start's line-up (its `done` never ran);
// what is asked after stop() began is refused. endWaits() answers the waits at a stop's start,
// so that no caller holds the stop for its own bound.
#include <chrono>
#include <condition_variable>
#include <cstddef>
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
  // The first step of a stop: every wait on the server (relayToUser, flush) ends now as not
  // taken, and later ones end so at once; what is queued is still written by stop().
  void endWaits();
  // The link is open.
  bool ready() const;

  static constexpr std::size_t kRoomWindow = 8;
  static constexpr int kWaitsPerWaiter = 2;
  static constexpr int kWaitsInAll = 8;

  enum class Kind { Text, Command };
  // What a wait on the server came to.
  enum class Wait { Taken, NotTaken, Busy };
  // A message sent after a room's work (e.g. telling its members to read the group again).
  struct Notice {
    std::string toUser;
    std::string body;
    std::string extJson;
  };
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
  // `waiter` names who waits (a user), for the bound on waits.
  Wait relayToUser(const std::string& fromUser, const std::string& toUser, Kind kind, const std::string& body,
                   const std::string& extJson, std::chrono::milliseconds timeout, const std::string& stanzaId = "",
                   const std::string& waiter = "");
  // Waits (at most `timeout`) until the messaging server has handled everything queued on
  // the first lane before this call (texts, commands, removals, dissolutions); NotTaken when
  // the link is down or drops first.
  Wait flush(std::chrono::milliseconds timeout, const std::string& waiter = "");
  // The next attempt to open a lost link is made now (the messaging server is back).
  void retryNow();
  // Makes the room when missing and sets its members to exactly these users: `removed` lose
  // their membership, and any other member the room still lists (a change lost in a restart)
  // after the room's answer to its member list; then `notices` go out. On the room lane.
  // `done` runs on the bridge's thread once the server has answered for all of it (not when
  // the link's loss cut it short, nor when a dissolution or newer work took its place).
  // `lineUp`: work of bringing the rooms into line, which goes after the users' changes.
  // `owner`: whose turn the work takes (the group's owner).
  void setGroupMembers(const std::string& groupId, const std::vector<std::string>& users,
                       const std::vector<std::string>& removed, std::vector<Notice> notices = {},
                       std::function<void()> done = {}, bool lineUp = false, const std::string& owner = "");
  // On the room lane: the notices go out after the room's work queued before them (each
  // notice once while it waits, however often it is asked), in `owner`'s turn.
  void tellGroup(const std::string& groupId, std::vector<Notice> notices, const std::string& owner = "");
  // On the first lane: the users lose their membership of the room now, and no room work
  // still queued gives it back. `done` as for setGroupMembers.
  void removeFromGroup(const std::string& groupId, const std::vector<std::string>& users,
                       std::function<void()> done = {});
  // On the first lane: the room is destroyed, and room work still queued for it is dropped.
  // `done` as for setGroupMembers.
  void destroyGroup(const std::string& groupId, std::function<void()> done = {});
  // Room work queued or under way (rooms), for the logs and tests.
  std::size_t roomWorkPending() const;
  // Ends every open session of <user>@<domain> on the messaging server (a command that the
  // server's guard module takes from this account only).
  void endSessions(const std::string& user);

  struct Links;

 private:
  // Queues `write`, then a ping, and waits for the server's answer to the ping.
  Wait confirmed(std::function<void(::_xmpp_ctx_t*, ::_xmpp_conn_t*)> write, std::chrono::milliseconds timeout,
                 const std::string& waiter);
  void run();
  BridgeSettings settings_;
  std::shared_ptr<Links> links_;
  std::thread thread_;
};

}  // namespace chat
