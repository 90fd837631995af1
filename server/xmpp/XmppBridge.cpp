#include "server/xmpp/XmppBridge.h"

#include <strophe.h>

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>

namespace chat {

namespace {
constexpr const char* kExtNamespace = "urn:kwl:im";
constexpr const char* kAdminNamespace = "urn:kwl:admin";
constexpr std::size_t kMaxQueued = 10000;
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kMaxRetry{30000};

using Job = std::function<void(xmpp_ctx_t*, xmpp_conn_t*)>;
struct Relay;
struct MemberCheck;

// One room's work on the room lane: entering (which makes the room), the members set one
// request each, the removed unset, the member list asked, then the notices. Written in chunks;
// `next` counts the members written so far. Fields under Links::mutex.
struct RoomWork {
  std::string groupId;
  std::string owner;  // whose turn it takes on the lane
  std::vector<std::string> users;
  std::vector<std::string> removed;
  std::vector<XmppBridge::Notice> notices;
  std::vector<std::function<void()>> done;
  bool begun = false;     // a chunk of it was written
  bool entered = false;   // its presence was written
  std::size_t next = 0;   // members written
  bool cancelled = false; // a dissolution or newer work took its place
  bool background = false; // the line-up's: after the users' own room work
  bool noticesOnly = false; // only the notices (no change to the room)
  std::set<std::string> stripped;  // removed since it began: not made members
};

struct Link {
  const char* name = "";
  XmppBridge::Links* owner = nullptr;
  xmpp_conn_t* conn = nullptr;
  bool online = false;
  bool opened = false;  // online since the last turn: the rooms are brought into line first
  bool dropped = false;
  std::chrono::milliseconds delay{0};
  std::chrono::steady_clock::time_point nextAttempt{};
  std::deque<Job> queue;  // the first lane, under Links::mutex
  // The room lane, under Links::mutex: the users' changes, in turns by owner (each owner's in
  // order), then the line-up's, and each room's work not yet begun by room.
  std::deque<std::shared_ptr<RoomWork>> rooms;
  std::deque<std::string> turns;  // owners with work in `rooms`, the next one first
  std::deque<std::shared_ptr<RoomWork>> lineUp;
  std::map<std::string, std::shared_ptr<RoomWork>> unbegun;
  // Room-lane stanzas written and not yet answered for (link thread only).
  std::size_t roomInFlight = 0;
  // Relays written and waiting for the server's answer to their ping (link thread only).
  std::map<std::string, std::shared_ptr<Relay>> awaiting;
  // Rooms whose member list was asked, by the request's id (link thread only).
  std::map<std::string, std::unique_ptr<MemberCheck>> checks;
};

// A room's member list asked of the server, with the users who are to stay members.
struct MemberCheck {
  Link* link = nullptr;
  std::string room;
  std::string domain;
  std::set<std::string> keep;
};

Link named(const char* name) {
  Link link;
  link.name = name;
  return link;
}

// A token of this run, so that ids of one run never meet those of another.
const std::string& runToken() {
  static const std::string token = [] {
    unsigned char raw[8] = {};
    if (RAND_bytes(raw, sizeof raw) != 1) {
      const auto now = std::chrono::system_clock::now().time_since_epoch().count();
      for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(now >> (8 * i));
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }();
  return token;
}
std::atomic<std::uint64_t> idCounter{0};
std::string nextId() { return "kwl-" + runToken() + "-" + std::to_string(++idCounter); }

// One relayed message whose caller waits for the server's word.
struct Relay {
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;  // the caller gave up: not to be written
  bool written = false;
  std::optional<bool> taken;  // the server's word, or the link's loss
  // Run once settled, on the thread that settles it (the link's).
  std::function<void(bool)> then;
  // The caller is answered "not taken" now; not written when it was not yet.
  void abandon() {
    {
      std::lock_guard lock(mutex);
      cancelled = true;
    }
    settle(false);
  }
  void settle(bool ok) {
    std::function<void(bool)> next;
    {
      std::lock_guard lock(mutex);
      if (taken) return;
      taken = ok;
      next = std::move(then);
      changed.notify_all();
    }
    if (next) next(ok);
  }
};

xmpp_stanza_t* messageStanza(xmpp_ctx_t* ctx, const std::string& sender, const std::string& group,
                             const std::string& to, XmppBridge::Kind kind, const std::string& body,
                             const std::string& extJson, const std::string& givenId = "") {
  const std::string id = givenId.empty() ? nextId() : givenId;
  xmpp_stanza_t* m = xmpp_message_new(ctx, "chat", to.c_str(), id.c_str());
  xmpp_message_set_body(m, body.c_str());
  xmpp_stanza_t* ext = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(ext, "ext");
  xmpp_stanza_set_ns(ext, kExtNamespace);
  if (kind == XmppBridge::Kind::Command) xmpp_stanza_set_attribute(ext, "kind", "cmd");
  if (!sender.empty()) xmpp_stanza_set_attribute(ext, "sender", sender.c_str());
  if (!group.empty()) xmpp_stanza_set_attribute(ext, "group", group.c_str());
  xmpp_stanza_t* text = xmpp_stanza_new(ctx);
  xmpp_stanza_set_text(text, extJson.empty() ? "{}" : extJson.c_str());
  xmpp_stanza_add_child_ex(ext, text, 0);
  xmpp_stanza_add_child_ex(m, ext, 0);
  return m;
}

void sendRelease(xmpp_conn_t* conn, xmpp_stanza_t* stanza) {
  xmpp_send(conn, stanza);
  xmpp_stanza_release(stanza);
}

int onPong(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  auto* link = static_cast<Link*>(userdata);
  const char* id = xmpp_stanza_get_id(stanza);
  const char* type = xmpp_stanza_get_type(stanza);
  if (!id) return 0;
  auto it = link->awaiting.find(id);
  if (it == link->awaiting.end()) return 0;
  it->second->settle(type && std::string(type) == "result");
  link->awaiting.erase(it);
  return 0;  // one answer per ping
}

// Writes a ping after what was written before it; its answer settles `relay`.
void writePing(xmpp_ctx_t* ctx, xmpp_conn_t* conn, Link& link, const std::string& domain,
               const std::shared_ptr<Relay>& relay) {
  const std::string id = nextId();
  xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", id.c_str());
  xmpp_stanza_set_to(iq, domain.c_str());
  xmpp_stanza_t* ping = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(ping, "ping");
  xmpp_stanza_set_ns(ping, "urn:xmpp:ping");
  xmpp_stanza_add_child_ex(iq, ping, 0);
  link.awaiting[id] = relay;
  xmpp_id_handler_add(conn, onPong, id.c_str(), &link);
  sendRelease(conn, iq);
}

}  // namespace

namespace {
xmpp_stanza_t* adminQuery(xmpp_ctx_t* ctx, const char* type, const std::string& room, const std::string& id,
                          xmpp_stanza_t** query) {
  xmpp_stanza_t* iq = xmpp_iq_new(ctx, type, id.c_str());
  xmpp_stanza_set_to(iq, room.c_str());
  *query = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(*query, "query");
  xmpp_stanza_set_ns(*query, "http://jabber.org/protocol/muc#admin");
  xmpp_stanza_add_child_ex(iq, *query, 0);
  return iq;
}

// One item per request: the server reads only the first of a list.
void setAffiliation(xmpp_ctx_t* ctx, xmpp_conn_t* conn, const std::string& room, const std::string& domain,
                    const std::string& user, const char* affiliation) {
  xmpp_stanza_t* query = nullptr;
  xmpp_stanza_t* iq = adminQuery(ctx, "set", room, nextId(), &query);
  xmpp_stanza_t* it = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(it, "item");
  const std::string jid = user + "@" + domain;
  xmpp_stanza_set_attribute(it, "jid", jid.c_str());
  xmpp_stanza_set_attribute(it, "affiliation", affiliation);
  // The member's nickname in the room is reserved as their user name.
  if (std::string(affiliation) != "none") xmpp_stanza_set_attribute(it, "nick", user.c_str());
  xmpp_stanza_add_child_ex(query, it, 0);
  sendRelease(conn, iq);
}

// The room's member list: whoever it names that is not to stay loses the membership.
int onMembers(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* userdata) {
  auto* link = static_cast<Link*>(userdata);
  const char* id = xmpp_stanza_get_id(stanza);
  if (!id) return 0;
  auto it = link->checks.find(id);
  if (it == link->checks.end()) return 0;
  const std::unique_ptr<MemberCheck> check = std::move(it->second);
  link->checks.erase(it);
  const char* type = xmpp_stanza_get_type(stanza);
  xmpp_stanza_t* query = xmpp_stanza_get_child_by_ns(stanza, "http://jabber.org/protocol/muc#admin");
  if (!type || std::string(type) != "result" || !query) return 0;
  xmpp_ctx_t* ctx = xmpp_conn_get_context(conn);
  const std::string suffix = "@" + check->domain;
  for (xmpp_stanza_t* item = xmpp_stanza_get_children(query); item; item = xmpp_stanza_get_next(item)) {
    const char* name = xmpp_stanza_get_name(item);
    const char* jid = xmpp_stanza_get_attribute(item, "jid");
    if (!name || std::string(name) != "item" || !jid) continue;
    const std::string bare(jid);
    if (bare.size() <= suffix.size() || bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string user = bare.substr(0, bare.size() - suffix.size());
    if (!check->keep.count(user)) setAffiliation(ctx, conn, check->room, check->domain, user, "none");
  }
  return 0;
}

// The room's member list asked; the answer unsets whoever is not among `keep`.
void askMembers(xmpp_ctx_t* ctx, xmpp_conn_t* conn, Link& link, const std::string& room, const std::string& domain,
                std::set<std::string> keep) {
  auto check = std::make_unique<MemberCheck>();
  check->link = &link;
  check->room = room;
  check->domain = domain;
  check->keep = std::move(keep);
  const std::string id = nextId();
  xmpp_stanza_t* query = nullptr;
  xmpp_stanza_t* iq = adminQuery(ctx, "get", room, id, &query);
  xmpp_stanza_t* item = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(item, "item");
  xmpp_stanza_set_attribute(item, "affiliation", "member");
  xmpp_stanza_add_child_ex(query, item, 0);
  link.checks[id] = std::move(check);
  xmpp_id_handler_add(conn, onMembers, id.c_str(), &link);
  sendRelease(conn, iq);
}

// Entering the room as the back end makes it (members-only and persistent by the server's
// defaults).
void enterRoom(xmpp_ctx_t* ctx, xmpp_conn_t* conn, const std::string& room) {
  xmpp_stanza_t* presence = xmpp_presence_new(ctx);
  const std::string to = room + "/kwl-server";
  xmpp_stanza_set_to(presence, to.c_str());
  xmpp_stanza_t* x = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(x, "x");
  xmpp_stanza_set_ns(x, "http://jabber.org/protocol/muc");
  xmpp_stanza_t* history = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(history, "history");
  xmpp_stanza_set_attribute(history, "maxstanzas", "0");
  xmpp_stanza_add_child_ex(x, history, 0);
  xmpp_stanza_add_child_ex(presence, x, 0);
  sendRelease(conn, presence);
}

std::string roomOf(const std::string& groupId, const std::string& domain) {
  return groupId + "@conference." + domain;
}
}  // namespace

namespace {
// Adds `more` to `notices`, each only once.
void addNotices(std::vector<XmppBridge::Notice>& notices, std::vector<XmppBridge::Notice> more) {
  for (auto& n : more) {
    const bool known = std::any_of(notices.begin(), notices.end(), [&](const XmppBridge::Notice& o) {
      return o.toUser == n.toUser && o.body == n.body && o.extJson == n.extJson;
    });
    if (!known) notices.push_back(std::move(n));
  }
}
}  // namespace

struct XmppBridge::Links {
  BridgeSettings settings;
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  // endWaits() ran: nothing waits on the server any more.
  bool closing = false;
  Link admin = named("admin");
  xmpp_ctx_t* ctx = nullptr;
  // Every relay whose caller still waits: settled "not taken" when the bridge stops.
  std::set<std::shared_ptr<Relay>> waiting;

  void log(const std::string& line) const {
    if (settings.log) settings.log(line);
  }
  // False once stop() began: nothing would write the job any more.
  bool push(Link& link, Job job) {
    std::lock_guard lock(mutex);
    if (stopping) {
      log(std::string("messaging ") + link.name + " link: stopping; a change was not queued");
      return false;
    }
    if (link.queue.size() >= kMaxQueued) {
      log(std::string("messaging ") + link.name + " link: " + std::to_string(kMaxQueued) +
          " messages wait already; one more was refused");
      return false;
    }
    link.queue.push_back(std::move(job));
    return true;
  }
  // Waits under way, by waiter and in all (under mutex).
  std::map<std::string, int> waitsBy;
  int waitsInAll = 0;

  // Queues a user's room work on the room lane, its owner taking turns (under mutex).
  static void queueUsersWork(Link& link, std::shared_ptr<RoomWork> work) {
    if (std::find(link.turns.begin(), link.turns.end(), work->owner) == link.turns.end()) {
      link.turns.push_back(work->owner);
    }
    link.rooms.push_back(std::move(work));
  }
  void connect(Link& link);
  void turn();
  // Writes the room lane's next chunks while the window allows (link thread, link online).
  void writeRoomWork(Link& link);
};

namespace {
void onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* userdata) {
  auto* link = static_cast<Link*>(userdata);
  std::map<std::string, std::shared_ptr<Relay>> unanswered;
  {
    std::lock_guard lock(link->owner->mutex);
    if (event == XMPP_CONN_CONNECT) {
      link->online = true;
      link->opened = true;
      link->delay = std::chrono::milliseconds(0);
    } else {
      link->online = false;
      link->dropped = true;
      // Room work cut short begins again on the next link: what was written may be lost.
      for (auto* lane : {&link->rooms, &link->lineUp}) {
        for (auto& work : *lane) {
          if (!work->begun) continue;
          work->entered = false;
          work->next = 0;
        }
      }
      unanswered.swap(link->awaiting);
      link->checks.clear();
    }
    link->owner->changed.notify_all();
  }
  // What the server had not confirmed is not known to be taken.
  for (auto& [id, relay] : unanswered) relay->settle(false);
  if (event != XMPP_CONN_CONNECT) link->roomInFlight = 0;
}
}  // namespace

void XmppBridge::Links::connect(Link& link) {
  link.conn = xmpp_conn_new(ctx);
  link.dropped = false;
  int rc = XMPP_EOK;
  {
    xmpp_conn_set_flags(link.conn, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = settings.adminUser + "@" + settings.domain + "/kwl-server";
    xmpp_conn_set_jid(link.conn, jid.c_str());
    xmpp_conn_set_pass(link.conn, settings.adminPassword.c_str());
    rc = xmpp_connect_client(link.conn, settings.host.c_str(), static_cast<unsigned short>(settings.clientPort),
                             onConnection, &link);
  }
  if (rc != XMPP_EOK) {
    std::lock_guard lock(mutex);
    link.dropped = true;
  }
}

void XmppBridge::Links::writeRoomWork(Link& link) {
  const std::string domain = settings.domain;
  while (link.roomInFlight < kRoomWindow) {
    // The next chunk, taken under the lock; written after it.
    std::shared_ptr<RoomWork> work;
    std::size_t from = 0, to = 0;
    std::set<std::string> stripped;
    {
      std::lock_guard lock(mutex);
      std::erase_if(link.rooms, [](const auto& w) { return w->cancelled; });
      while (!link.lineUp.empty() && link.lineUp.front()->cancelled) link.lineUp.pop_front();
      auto* lane = !link.rooms.empty() ? &link.rooms : &link.lineUp;
      if (lane->empty()) return;
      // The users' work in turns: the oldest work of the owner whose turn it is; that owner
      // then waits for every other owner's next chunk.
      auto at = lane->begin();
      if (lane == &link.rooms) {
        for (;;) {
          if (link.turns.empty()) {
            for (const auto& w : link.rooms) {
              if (std::find(link.turns.begin(), link.turns.end(), w->owner) == link.turns.end()) {
                link.turns.push_back(w->owner);
              }
            }
          }
          const std::string owner = link.turns.front();
          at = std::find_if(link.rooms.begin(), link.rooms.end(),
                            [&](const auto& w) { return w->owner == owner; });
          link.turns.pop_front();
          if (at == link.rooms.end()) continue;
          link.turns.push_back(owner);
          break;
        }
      }
      work = *at;
      auto it = link.unbegun.find(work->groupId);
      if (it != link.unbegun.end() && it->second == work) link.unbegun.erase(it);
      work->begun = true;
      const std::size_t steps = 1 + work->users.size() + work->removed.size() + 1 + work->notices.size();
      if (work->noticesOnly && work->next == 0) work->next = 2;  // no entering, no member list
      from = work->next;
      to = std::min(steps, from + (kRoomWindow - link.roomInFlight));
      work->next = to;
      if (to == steps) lane->erase(at);
      stripped = work->stripped;
    }
    // Steps: entering, each member, each one removed, the member list asked, each notice.
    // The fields read here change only while the work is not begun.
    const std::string room = roomOf(work->groupId, domain);
    const std::size_t users = work->users.size(), removed = work->removed.size();
    for (std::size_t step = from; step < to; ++step) {
      if (step == 0) {
        enterRoom(ctx, link.conn, room);
      } else if (step <= users) {
        const auto& u = work->users[step - 1];
        if (!stripped.count(u)) setAffiliation(ctx, link.conn, room, domain, u, "member");
      } else if (step <= users + removed) {
        setAffiliation(ctx, link.conn, room, domain, work->removed[step - 1 - users], "none");
      } else if (step == users + removed + 1) {
        std::set<std::string> keep;
        for (const auto& u : work->users) {
          if (!stripped.count(u)) keep.insert(u);
        }
        askMembers(ctx, link.conn, link, room, domain, std::move(keep));
      } else {
        const auto& n = work->notices[step - 2 - users - removed];
        sendRelease(link.conn, messageStanza(ctx, "", work->groupId, n.toUser + "@" + domain,
                                             XmppBridge::Kind::Command, n.body, n.extJson));
      }
    }
    const std::size_t cost = to - from;
    const bool last = to == 1 + users + removed + 1 + work->notices.size();
    link.roomInFlight += cost;
    auto relay = std::make_shared<Relay>();
    Link* at = &link;
    relay->then = [this, at, cost, last, work](bool ok) {
      at->roomInFlight = at->roomInFlight > cost ? at->roomInFlight - cost : 0;
      if (!ok || !last) return;
      std::vector<std::function<void()>> done;
      {
        std::lock_guard lock(mutex);
        if (work->cancelled) return;
        done = work->done;
      }
      for (const auto& d : done) d();
    };
    writePing(ctx, link.conn, link, domain, relay);
  }
}

void XmppBridge::Links::turn() {
  const auto now = std::chrono::steady_clock::now();
  bool anyConn = false;
  for (Link* link : {&admin}) {
    bool dropped = false;
    {
      std::lock_guard lock(mutex);
      dropped = link->dropped;
    }
    if (link->conn && dropped) {
      xmpp_conn_release(link->conn);
      link->conn = nullptr;
      std::lock_guard lock(mutex);
      link->dropped = false;
      link->delay = link->delay.count() == 0 ? kFirstRetry : std::min(link->delay * 2, kMaxRetry);
      link->nextAttempt = now + link->delay;
      log(std::string("messaging ") + link->name + " link lost; trying again in " +
          std::to_string(link->delay.count()) + " ms");
    }
    bool due = false;
    {
      std::lock_guard lock(mutex);
      due = now >= link->nextAttempt;
    }
    if (!link->conn && due) connect(*link);
    bool opened = false;
    {
      std::lock_guard lock(mutex);
      opened = link->online && link->opened;
      link->opened = false;
    }
    if (opened && settings.linkOpened) settings.linkOpened();
    std::deque<Job> work;
    bool online = false;
    {
      std::lock_guard lock(mutex);
      online = link->online;
      if (online) work.swap(link->queue);
    }
    for (auto& job : work) job(ctx, link->conn);
    if (online) writeRoomWork(*link);
    anyConn = anyConn || link->conn;
  }
  if (anyConn) {
    xmpp_run_once(ctx, 2);
  } else {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping; });
  }
}

XmppBridge::XmppBridge(BridgeSettings settings) : settings_(std::move(settings)), links_(std::make_shared<Links>()) {
  links_->settings = settings_;
  links_->admin.owner = links_.get();
}

XmppBridge::~XmppBridge() { stop(); }

void XmppBridge::start() {
  if (thread_.joinable()) return;
  static const bool initialised = [] {
    xmpp_initialize();
    return true;
  }();
  (void)initialised;
  {
    std::lock_guard lock(links_->mutex);
    links_->stopping = false;
    links_->closing = false;
  }
  thread_ = std::thread([this] { run(); });
}

void XmppBridge::run() {
  Links& l = *links_;
  l.ctx = xmpp_ctx_new(nullptr, getenv("KWL_XMPP_DEBUG") ? xmpp_get_default_logger(XMPP_LEVEL_DEBUG) : nullptr);
  for (;;) {
    {
      std::lock_guard lock(l.mutex);
      if (l.stopping) break;
    }
    l.turn();
  }
  for (Link* link : {&l.admin}) {
    if (!link->conn) continue;
    bool dropped = false;
    bool online = false;
    {
      std::lock_guard lock(l.mutex);
      dropped = link->dropped;
      online = link->online;
    }
    // The last changes within one bound, the closing within another: a stop ends within a
    // few seconds whatever the messaging server does.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool stalled = false;
    const auto state = [&](bool* isOnline) {
      std::lock_guard lock(l.mutex);
      if (isOnline) *isOnline = link->online;
      return link->dropped;
    };
    if (!dropped && online) {
      // What was queued before the stop is written, and the server's answer to a ping
      // after it says it has handled all of it (a stream's stanzas in order).
      std::deque<Job> work;
      {
        std::lock_guard lock(l.mutex);
        work.swap(link->queue);
      }
      for (auto& job : work) job(l.ctx, link->conn);
      // Room work still queued is left: a room whose work the server did not answer for is
      // brought into line at the next start.
      auto last = std::make_shared<Relay>();
      writePing(l.ctx, link->conn, *link, settings_.domain, last);
      const auto answered = [&] {
        std::lock_guard lock(last->mutex);
        return last->taken.has_value();
      };
      while (!answered() && !state(nullptr) && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      if (!answered()) {
        l.log("messaging link: the server did not confirm the last changes before the stop");
        stalled = true;
      }
    }
    // A server that did not answer within the last bound will not answer the closing either.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stalled ? 100 : 1500);
    if (!state(nullptr)) {
      // A connection still being made is let finish first (released half made, libstrophe
      // loses what it holds for it), then closed.
      while (!state(&online) && !online && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      if (!state(nullptr)) {
        xmpp_disconnect(link->conn);
        while (!state(nullptr) && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      }
    }
    xmpp_conn_release(link->conn);
    link->conn = nullptr;
    std::map<std::string, std::shared_ptr<Relay>> unanswered;
    {
      std::lock_guard lock(l.mutex);
      link->online = false;
      unanswered.swap(link->awaiting);
      link->checks.clear();
      const std::size_t rooms = link->rooms.size() + link->lineUp.size();
      if (!link->queue.empty() || rooms > 0) {
        l.log(std::string("messaging ") + link->name + " link: " + std::to_string(link->queue.size()) +
              " messages and the work of " + std::to_string(rooms) +
              " rooms not written at the stop (the rooms are brought into line at the next start)");
        link->queue.clear();
        link->rooms.clear();
        link->turns.clear();
        link->lineUp.clear();
        link->unbegun.clear();
      }
    }
    for (auto& [id, relay] : unanswered) relay->settle(false);
  }
  {
    std::lock_guard lock(l.mutex);
    for (const auto& relay : l.waiting) relay->settle(false);
  }
  xmpp_ctx_free(l.ctx);
  l.ctx = nullptr;
}

void XmppBridge::endWaits() {
  std::set<std::shared_ptr<Relay>> waiting;
  {
    std::lock_guard lock(links_->mutex);
    links_->closing = true;
    waiting = links_->waiting;
  }
  for (const auto& relay : waiting) relay->abandon();
}

void XmppBridge::stop() {
  {
    std::lock_guard lock(links_->mutex);
    links_->stopping = true;
  }
  links_->changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool XmppBridge::ready() const {
  std::lock_guard lock(links_->mutex);
  return links_->admin.online && !links_->stopping;
}

void XmppBridge::sendToUser(const std::string& fromUser, const std::string& toUser, Kind kind, const std::string& body,
                            const std::string& extJson, const std::string& groupId) {
  const std::string to = toUser + "@" + settings_.domain;
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    sendRelease(conn, messageStanza(ctx, fromUser, groupId, to, kind, body, extJson));
  });
}


XmppBridge::Wait XmppBridge::relayToUser(const std::string& fromUser, const std::string& toUser, Kind kind,
                                         const std::string& body, const std::string& extJson,
                                         std::chrono::milliseconds timeout, const std::string& stanzaId,
                                         const std::string& waiter) {
  const std::string to = toUser + "@" + settings_.domain;
  return confirmed(
      [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
        sendRelease(conn, messageStanza(ctx, fromUser, "", to, kind, body, extJson, stanzaId));
      },
      timeout, waiter);
}

XmppBridge::Wait XmppBridge::flush(std::chrono::milliseconds timeout, const std::string& waiter) {
  return confirmed([](xmpp_ctx_t*, xmpp_conn_t*) {}, timeout, waiter);
}

XmppBridge::Wait XmppBridge::confirmed(std::function<void(xmpp_ctx_t*, xmpp_conn_t*)> write,
                                       std::chrono::milliseconds timeout, const std::string& waiter) {
  if (!ready()) return Wait::NotTaken;
  auto relay = std::make_shared<Relay>();
  const std::string domain = settings_.domain;
  Link* link = &links_->admin;
  {
    std::lock_guard lock(links_->mutex);
    if (links_->closing) return Wait::NotTaken;
    int& mine = links_->waitsBy[waiter];
    if (mine >= kWaitsPerWaiter || links_->waitsInAll >= kWaitsInAll) {
      if (mine == 0) links_->waitsBy.erase(waiter);
      return Wait::Busy;
    }
    ++mine;
    ++links_->waitsInAll;
    links_->waiting.insert(relay);
  }
  const auto forget = [&] {
    std::lock_guard lock(links_->mutex);
    links_->waiting.erase(relay);
    --links_->waitsInAll;
    if (--links_->waitsBy[waiter] <= 0) links_->waitsBy.erase(waiter);
  };
  const bool queued = links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    {
      std::lock_guard lock(relay->mutex);
      if (relay->cancelled) return;
      relay->written = true;
    }
    write(ctx, conn);
    writePing(ctx, conn, *link, domain, relay);
  });
  if (!queued) {
    forget();
    return Wait::NotTaken;
  }
  links_->changed.notify_all();
  std::unique_lock lock(relay->mutex);
  const bool settled = relay->changed.wait_for(lock, timeout, [&] { return relay->taken.has_value(); });
  if (!settled) relay->cancelled = true;
  const bool taken = settled && *relay->taken;
  lock.unlock();
  forget();
  return taken ? Wait::Taken : Wait::NotTaken;
}

void XmppBridge::retryNow() {
  std::lock_guard lock(links_->mutex);
  links_->admin.nextAttempt = {};
  links_->admin.delay = std::chrono::milliseconds(0);
  links_->changed.notify_all();
}

void XmppBridge::setGroupMembers(const std::string& groupId, const std::vector<std::string>& users,
                                 const std::vector<std::string>& removed, std::vector<Notice> notices,
                                 std::function<void()> done, bool lineUp, const std::string& owner) {
  Links& l = *links_;
  std::lock_guard lock(l.mutex);
  if (l.stopping) {
    l.log("messaging admin link: stopping; a room's change was not queued");
    return;
  }
  Link& link = l.admin;
  std::vector<std::string> gone = removed;
  auto it = link.unbegun.find(groupId);
  if (it != link.unbegun.end() && it->second->background && !lineUp) {
    // A user's change does not wait behind the line-up: the line-up's work for the room
    // gives way to it.
    it->second->cancelled = true;
    gone.insert(gone.end(), it->second->removed.begin(), it->second->removed.end());
    link.unbegun.erase(it);
    it = link.unbegun.end();
  }
  if (it != link.unbegun.end()) {
    // The room's work not yet begun takes the newer member list.
    RoomWork& work = *it->second;
    work.noticesOnly = false;
    work.users = users;
    std::set<std::string> all(work.removed.begin(), work.removed.end());
    all.insert(gone.begin(), gone.end());
    for (const auto& u : users) all.erase(u);
    work.removed.assign(all.begin(), all.end());
    addNotices(work.notices, std::move(notices));
    if (done) work.done.push_back(std::move(done));
  } else {
    auto work = std::make_shared<RoomWork>();
    work->groupId = groupId;
    work->users = users;
    std::set<std::string> all(gone.begin(), gone.end());
    for (const auto& u : users) all.erase(u);
    work->removed.assign(all.begin(), all.end());
    work->notices = std::move(notices);
    work->background = lineUp;
    work->owner = owner;
    if (done) work->done.push_back(std::move(done));
    if (lineUp) {
      link.lineUp.push_back(work);
    } else {
      Links::queueUsersWork(link, work);
    }
    link.unbegun[groupId] = work;
  }
  l.changed.notify_all();
}


void XmppBridge::tellGroup(const std::string& groupId, std::vector<Notice> notices, const std::string& owner) {
  Links& l = *links_;
  std::lock_guard lock(l.mutex);
  if (l.stopping) return;
  Link& link = l.admin;
  // The group's users' work not yet begun takes the notices (each once), however many changes
  // ask for them while it waits.
  const auto waiting = std::find_if(link.rooms.rbegin(), link.rooms.rend(), [&](const auto& w) {
    return w->groupId == groupId && !w->begun && !w->cancelled;
  });
  if (waiting != link.rooms.rend()) {
    addNotices((*waiting)->notices, std::move(notices));
  } else {
    auto work = std::make_shared<RoomWork>();
    work->groupId = groupId;
    work->owner = owner;
    work->noticesOnly = true;
    addNotices(work->notices, std::move(notices));
    Links::queueUsersWork(link, work);
    if (link.unbegun.find(groupId) == link.unbegun.end()) link.unbegun[groupId] = work;
  }
  l.changed.notify_all();
}

void XmppBridge::removeFromGroup(const std::string& groupId, const std::vector<std::string>& users,
                                 std::function<void()> done) {
  const std::string room = roomOf(groupId, settings_.domain);
  const std::string domain = settings_.domain;
  Link* link = &links_->admin;
  {
    // No room work queued gives the membership back.
    std::lock_guard lock(links_->mutex);
    for (auto* lane : {&links_->admin.rooms, &links_->admin.lineUp}) {
      for (auto& work : *lane) {
        if (work->groupId != groupId) continue;
        for (const auto& u : users) work->stripped.insert(u);
        if (!work->begun) {
          std::erase_if(work->users, [&](const std::string& u) { return work->stripped.count(u) > 0; });
        }
      }
    }
  }
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    for (const auto& u : users) setAffiliation(ctx, conn, room, domain, u, "none");
    if (done) {
      auto relay = std::make_shared<Relay>();
      relay->then = [done](bool ok) {
        if (ok) done();
      };
      writePing(ctx, conn, *link, domain, relay);
    }
  });
}

void XmppBridge::destroyGroup(const std::string& groupId, std::function<void()> done) {
  const std::string room = roomOf(groupId, settings_.domain);
  const std::string domain = settings_.domain;
  Link* link = &links_->admin;
  {
    std::lock_guard lock(links_->mutex);
    for (auto* lane : {&links_->admin.rooms, &links_->admin.lineUp}) {
      for (auto& work : *lane) {
        if (work->groupId == groupId) work->cancelled = true;
      }
    }
    links_->admin.unbegun.erase(groupId);
  }
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    const std::string id = nextId();
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", id.c_str());
    xmpp_stanza_set_to(iq, room.c_str());
    xmpp_stanza_t* query = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(query, "query");
    xmpp_stanza_set_ns(query, "http://jabber.org/protocol/muc#owner");
    xmpp_stanza_t* destroy = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(destroy, "destroy");
    xmpp_stanza_add_child_ex(query, destroy, 0);
    xmpp_stanza_add_child_ex(iq, query, 0);
    sendRelease(conn, iq);
    if (done) {
      auto relay = std::make_shared<Relay>();
      relay->then = [done](bool ok) {
        if (ok) done();
      };
      writePing(ctx, conn, *link, domain, relay);
    }
  });
}

std::size_t XmppBridge::roomWorkPending() const {
  std::lock_guard lock(links_->mutex);
  std::size_t n = 0;
  for (const auto* lane : {&links_->admin.rooms, &links_->admin.lineUp}) {
    for (const auto& work : *lane) n += work->cancelled ? 0 : 1;
  }
  return n;
}

void XmppBridge::endSessions(const std::string& user) {
  const std::string domain = settings_.domain;
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    const std::string id = nextId();
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", id.c_str());
    xmpp_stanza_set_to(iq, domain.c_str());
    xmpp_stanza_t* end = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(end, "end-sessions");
    xmpp_stanza_set_ns(end, kAdminNamespace);
    xmpp_stanza_set_attribute(end, "user", user.c_str());
    xmpp_stanza_add_child_ex(iq, end, 0);
    sendRelease(conn, iq);
  });
}

}  // namespace chat
