/*
 * Runs one XMPP connection on its own thread and turns calls from other threads into stanzas. A
 * call packs its work into a Job on the link's queue; turn(), looped by run(), reconnects, swaps
 * the queue out, runs the jobs and lets libstrophe do its I/O, which calls the handlers. A caller
 * that waits shares a Relay with that thread, settled by the answer to a ping written behind its
 * stanza, by a drop, or by the stop. Links::mutex guards the queue and link state; where both
 * locks are held, it is taken before a Relay's. Work may be queued before start(), but is written
 * only after it.
 */
#include "server/chat/XmppBridge.h"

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
// A full queue gives up its oldest entry rather than refuse the new one, so a long outage costs
// old messages first and memory stays bounded.
constexpr std::size_t kMaxQueued = 10000;
constexpr std::chrono::milliseconds kFirstRetry{500};
constexpr std::chrono::milliseconds kMaxRetry{30000};

using Job = std::function<void(xmpp_ctx_t*, xmpp_conn_t*)>;
struct Relay;
struct MemberCheck;

// State of one connection. The link thread alone touches conn, awaiting and checks; other threads
// reach the remaining changing fields under Links::mutex. Its address is handed to libstrophe as
// handler userdata, so a Link must stay where it is once it connects.
struct Link {
  const char* name = "";
  XmppBridge::Links* owner = nullptr;
  xmpp_conn_t* conn = nullptr;
  bool online = false;
  bool opened = false;  // online since the last turn: the rooms are brought into line first
  bool dropped = false;
  // Zero means no failed attempt since the link last opened or since retryNow(); the next loss
  // then starts from kFirstRetry.
  std::chrono::milliseconds delay{0};
  // The default is the clock's epoch, which has passed, so the first attempt is due at once.
  std::chrono::steady_clock::time_point nextAttempt{};
  std::deque<Job> queue;  // under Links::mutex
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
  // A function-local static is initialised once even when threads race to it, so every id of the
  // run carries the same token.
  static const std::string token = [] {
    unsigned char raw[8] = {};
    if (RAND_bytes(raw, sizeof raw) != 1) {
      // Without random bytes the clock's count is spread over the array, lowest byte first, so
      // that two runs still differ by their start time.
      const auto now = std::chrono::system_clock::now().time_since_epoch().count();
      for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<unsigned char>(now >> (8 * i));
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
      // High half first: the byte 0xa7 gives index 10, 'a', then index 7, '7'. Eight bytes make 16
      // digits.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }();
  return token;
}
// Shared by all bridges of the process; the atomic increment keeps numbers distinct even when
// several link threads ask at once.
std::atomic<std::uint64_t> idCounter{0};
std::string nextId() { return "kwl-" + runToken() + "-" + std::to_string(++idCounter); }

// One relayed message whose caller waits for the server's word.
struct Relay {
  // Guards the fields below between the waiting caller and the link thread. Held through a
  // shared_ptr on both sides, so whichever finishes last frees it.
  std::mutex mutex;
  std::condition_variable changed;
  bool cancelled = false;  // the caller gave up: not to be written
  bool written = false;
  std::optional<bool> taken;  // the server's word, or the link's loss
  void settle(bool ok) {
    std::lock_guard lock(mutex);
    // The first word stands. A relay settled false by a drop is not changed when the stop settles
    // it again, and a late answer cannot overturn what the caller has already read.
    if (!taken) taken = ok;
    changed.notify_all();
  }
};

// Builds the whole message tree; the caller owns the result and must release it, which sendRelease
// does after sending.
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
  // With no extension given an empty JSON object is written, so the ext element holds JSON text in
  // either case.
  xmpp_stanza_set_text(text, extJson.empty() ? "{}" : extJson.c_str());
  // The 0 hands the child's reference to the parent instead of cloning it, so children are not
  // released here and go with the message.
  xmpp_stanza_add_child_ex(ext, text, 0);
  xmpp_stanza_add_child_ex(m, ext, 0);
  return m;
}

void sendRelease(xmpp_conn_t* conn, xmpp_stanza_t* stanza) {
  // xmpp_send keeps what it needs for writing later, so our reference can be dropped straight
  // after it.
  xmpp_send(conn, stanza);
  xmpp_stanza_release(stanza);
}

int onPong(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  auto* link = static_cast<Link*>(userdata);
  const char* id = xmpp_stanza_get_id(stanza);
  const char* type = xmpp_stanza_get_type(stanza);
  if (!id) return 0;
  auto it = link->awaiting.find(id);
  // The entry is gone when a drop has cleared the map; the relay was settled then and there is
  // nothing left to do.
  if (it == link->awaiting.end()) return 0;
  // An error answer settles the relay false: only a "result" counts as the server's confirmation.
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
  // The map holds its own share of the relay, so an answer that comes after the caller's timeout
  // still settles a live object.
  link.awaiting[id] = relay;
  xmpp_id_handler_add(conn, onPong, id.c_str(), &link);
  sendRelease(conn, iq);
}

}  // namespace

// Everything the link thread and the callers share. The mutex is not recursive, so code that holds
// it must not call ready(), push() or anything else that locks it.
struct XmppBridge::Links {
  BridgeSettings settings;
  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  Link admin = named("admin");
  xmpp_ctx_t* ctx = nullptr;
  // Every relay whose caller still waits: settled "not taken" when the bridge stops.
  std::set<std::shared_ptr<Relay>> waiting;

  void log(const std::string& line) const {
    if (settings.log) settings.log(line);
  }
  // False once stop() began: nothing would write the job any more.
  bool push(Link& link, Job job) {
    // Checking stopping and appending under one lock means that once stop() has set the flag the
    // queue cannot grow, and run() can take the rest of it in one swap.
    std::lock_guard lock(mutex);
    if (stopping) {
      // The log callback runs here with the mutex held, so it must not call back into the bridge.
      log(std::string("messaging ") + link.name + " link: stopping; a change was not queued");
      return false;
    }
    if (link.queue.size() >= kMaxQueued) {
      // If the dropped job came from confirmed(), nothing answers for it: its caller waits out its
      // timeout, or the stop, and gets false.
      link.queue.pop_front();
      log(std::string("messaging ") + link.name + " link: queue full, the oldest message was dropped");
    }
    link.queue.push_back(std::move(job));
    return true;
  }
  void connect(Link& link);
  void turn();
};

namespace {
// Called by libstrophe on the link thread. The mutex must not be held around a libstrophe call
// that may lead here, or this lock would deadlock.
void onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* userdata) {
  auto* link = static_cast<Link*>(userdata);
  std::lock_guard lock(link->owner->mutex);
  if (event == XMPP_CONN_CONNECT) {
    link->online = true;
    link->opened = true;
    link->delay = std::chrono::milliseconds(0);
  } else {
    // Reached for a failed attempt as well as for the loss of an open link; both go through the
    // same retry path.
    link->online = false;
    // Only a mark: the connection is still in use by the library during its own callback, so
    // turn() releases it later.
    link->dropped = true;
    // What the server had not confirmed is not known to be taken.
    for (auto& [id, relay] : link->awaiting) relay->settle(false);
    link->awaiting.clear();
    // The answers to these requests can no longer come. Forgotten checks are made up for by what
    // linkOpened queues when the link is back.
    link->checks.clear();
  }
  link->owner->changed.notify_all();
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
  // No event follows an attempt that could not even begin, so the loss is marked by hand; the next
  // turn then releases the connection and sets the pause.
  if (rc != XMPP_EOK) {
    std::lock_guard lock(mutex);
    link.dropped = true;
  }
}

// One round of the link thread. The order matters: a lost connection is released before a new one
// is made, and linkOpened runs before the queue is taken. The mutex is taken in short pieces,
// never across a job, a callback to linkOpened or a libstrophe call.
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
      // Doubles from 500 ms: 1000, 2000, 4000, 8000, 16000, then 32000 is cut to 30000 and stays
      // there until a connection opens or retryNow() sets it back to zero.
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
      // Reading and clearing the mark under one lock makes linkOpened run once per opening. The
      // mark of a link that opened and dropped before this turn is cleared without a call.
      opened = link->online && link->opened;
      link->opened = false;
    }
    // Called without the mutex, since it is expected to queue work through push(). That work goes
    // to the back of the queue and is taken in this same turn. It must not call relayToUser or
    // flush: they would wait for this very thread.
    if (opened && settings.linkOpened) settings.linkOpened();
    std::deque<Job> work;
    {
      std::lock_guard lock(mutex);
      // While the link is down the queue is left alone and waits. Swapping keeps the lock short
      // and lets callers queue more while the jobs run.
      if (link->online) work.swap(link->queue);
    }
    for (auto& job : work) job(ctx, link->conn);
    anyConn = anyConn || link->conn;
  }
  if (anyConn) {
    // Waits at most about 2 ms for network events, which is also how soon newly queued work is
    // noticed on a quiet link.
    xmpp_run_once(ctx, 2);
  } else {
    std::unique_lock lock(mutex);
    // With no connection there is nothing to poll; the pause keeps the loop from spinning, and a
    // stop ends it early.
    changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping; });
  }
}

XmppBridge::XmppBridge(BridgeSettings settings) : settings_(std::move(settings)), links_(std::make_shared<Links>()) {
  links_->settings = settings_;
  // Handlers receive only the Link, so it needs the way back to the mutex and condition variable
  // of its owner.
  links_->admin.owner = links_.get();
}

XmppBridge::~XmppBridge() { stop(); }

void XmppBridge::start() {
  // A second start() while the thread exists does nothing; after stop() has joined it, the bridge
  // can be started again.
  if (thread_.joinable()) return;
  static const bool initialised = [] {
    xmpp_initialize();
    return true;
  }();
  (void)initialised;
  {
    std::lock_guard lock(links_->mutex);
    links_->stopping = false;
  }
  thread_ = std::thread([this] { run(); });
}

// The thread's whole life: turns until the stop, then an orderly close. The libstrophe context is
// made, used and freed here, so no other thread touches it.
void XmppBridge::run() {
  Links& l = *links_;
  // Only the presence of the variable is tested, so an empty value turns the debug log on too.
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
    // The last changes within one bound, the closing within another.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads the link's flags afresh, because the handlers change them during xmpp_run_once;
    // returns whether the link has dropped.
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
      // The same ping mechanism as in confirmed(), but this thread must not block on the condition
      // variable: it has to keep running libstrophe for the answer to arrive, so it polls.
      auto last = std::make_shared<Relay>();
      writePing(l.ctx, link->conn, *link, settings_.domain, last);
      const auto answered = [&] {
        std::lock_guard lock(last->mutex);
        return last->taken.has_value();
      };
      while (!answered() && !state(nullptr) && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      if (!answered()) l.log("messaging link: the server did not confirm the last changes before the stop");
    }
    // A fresh bound, so a slow answer above does not eat the time for closing. Together the two
    // waits can hold stop() for about 8 seconds.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    if (!state(nullptr)) {
      // A connection still being made is let finish first (released half made, libstrophe
      // loses what it holds for it), then closed.
      while (!state(&online) && !online && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      if (!state(nullptr)) {
        // Only asks for the close; the loop after it gives the stream time to end, until the
        // disconnect event sets dropped.
        xmpp_disconnect(link->conn);
        while (!state(nullptr) && std::chrono::steady_clock::now() < deadline) xmpp_run_once(l.ctx, 10);
      }
    }
    xmpp_conn_release(link->conn);
    link->conn = nullptr;
    std::lock_guard lock(l.mutex);
    link->online = false;
    for (auto& [id, relay] : link->awaiting) relay->settle(false);
    link->awaiting.clear();
    link->checks.clear();
    // Left over when the link was never open during the stop, since an open link had its queue
    // taken above.
    if (!link->queue.empty()) {
      l.log(std::string("messaging ") + link->name + " link: " + std::to_string(link->queue.size()) +
          " changes not written at the stop (the rooms are brought into line at the next start)");
      link->queue.clear();
    }
  }
  {
    std::lock_guard lock(l.mutex);
    // Reaches callers whose job was never written and so has no entry in awaiting; without this
    // they would sleep until their timeout.
    for (const auto& relay : l.waiting) relay->settle(false);
  }
  xmpp_ctx_free(l.ctx);
  l.ctx = nullptr;
}

// May be called repeatedly, and the destructor calls it again. It must not be called on the
// bridge's own thread, for instance from linkOpened, because a thread cannot join itself.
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
  // Turns false as soon as a stop begins, even while the link is still open to write out the rest.
  return links_->admin.online && !links_->stopping;
}

void XmppBridge::sendToUser(const std::string& fromUser, const std::string& toUser, Kind kind, const std::string& body,
                            const std::string& extJson, const std::string& groupId) {
  // An address without a resource: the server chooses which of the user's sessions gets the
  // message, or stores it.
  const std::string to = toUser + "@" + settings_.domain;
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    sendRelease(conn, messageStanza(ctx, fromUser, groupId, to, kind, body, extJson));
  });
}


bool XmppBridge::relayToUser(const std::string& fromUser, const std::string& toUser, Kind kind,
                             const std::string& body, const std::string& extJson, std::chrono::milliseconds timeout,
                             const std::string& stanzaId) {
  const std::string to = toUser + "@" + settings_.domain;
  return confirmed(
      [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
        sendRelease(conn, messageStanza(ctx, fromUser, "", to, kind, body, extJson, stanzaId));
      },
      timeout);
}

bool XmppBridge::flush(std::chrono::milliseconds timeout) {
  // An empty write leaves just the ping, which stands behind everything queued earlier, so its
  // answer covers all of that.
  return confirmed([](xmpp_ctx_t*, xmpp_conn_t*) {}, timeout);
}

bool XmppBridge::confirmed(std::function<void(xmpp_ctx_t*, xmpp_conn_t*)> write, std::chrono::milliseconds timeout) {
  // Unlike sendToUser, a call on a closed link fails at once instead of queueing. If the link
  // drops right after this check, the job stays queued and the timeout cancels it.
  if (!ready()) return false;
  auto relay = std::make_shared<Relay>();
  const std::string domain = settings_.domain;
  Link* link = &links_->admin;
  {
    std::lock_guard lock(links_->mutex);
    // Registered before the push, so that a stop coming in between still finds the relay and wakes
    // the caller.
    links_->waiting.insert(relay);
  }
  const auto forget = [&] {
    std::lock_guard lock(links_->mutex);
    links_->waiting.erase(relay);
  };
  const bool queued = links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    {
      std::lock_guard lock(relay->mutex);
      // Checked under the same lock the caller uses to cancel, so a job either sees the
      // cancellation and writes nothing or has gone past it. In the second case a timed-out call
      // returns false though the message may still arrive; a resend with the same stanzaId lets
      // the receiver keep one copy.
      if (relay->cancelled) return;
      relay->written = true;
    }
    write(ctx, conn);
    writePing(ctx, conn, *link, domain, relay);
  });
  if (!queued) {
    forget();
    return false;
  }
  links_->changed.notify_all();
  std::unique_lock lock(relay->mutex);
  const bool settled = relay->changed.wait_for(lock, timeout, [&] { return relay->taken.has_value(); });
  // The wait returns with the lock held again, so no job can slip past its check between the
  // timeout and this mark.
  if (!settled) relay->cancelled = true;
  const bool taken = settled && *relay->taken;
  // Must come before forget(), which takes Links::mutex: onConnection holds that mutex while it
  // settles relays, and the opposite order here could deadlock.
  lock.unlock();
  forget();
  return taken;
}

void XmppBridge::retryNow() {
  std::lock_guard lock(links_->mutex);
  // A time long past makes the next turn connect, if no connection is held; with the delay at zero
  // a further failure starts again at 500 ms.
  links_->admin.nextAttempt = {};
  links_->admin.delay = std::chrono::milliseconds(0);
  links_->changed.notify_all();
}

namespace {
// The returned iq owns the query it hands back through the pointer: callers add items to the query
// but release only the iq.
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
  // No handler is registered for this id, so the server's answer to a single change is not looked
  // at.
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
  // Runs on the link thread inside xmpp_run_once, so it may use checks without a lock and write
  // its changes directly, without the queue.
  auto* link = static_cast<Link*>(userdata);
  const char* id = xmpp_stanza_get_id(stanza);
  if (!id) return 0;
  auto it = link->checks.find(id);
  if (it == link->checks.end()) return 0;
  // Taken out of the map before anything else, so the check is freed on every return below,
  // including an error answer, which changes no membership.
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
    // Only addresses of our own domain with a non-empty user part are considered. For "localhost"
    // the suffix "@localhost" has 10 characters: "anna@localhost" has 14 and yields "anna", while
    // a bare "@localhost" is skipped.
    if (bare.size() <= suffix.size() || bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string user = bare.substr(0, bare.size() - suffix.size());
    if (!check->keep.count(user)) setAffiliation(ctx, conn, check->room, check->domain, user, "none");
  }
  return 0;
}
}  // namespace

// The whole change is one job, so its stanzas stay together and in order: enter the room, set
// members, take members out, then ask for the list. An empty `users` leaves nobody to keep, so
// every listed member of our domain is taken out.
void XmppBridge::setGroupMembers(const std::string& groupId, const std::vector<std::string>& users,
                                 const std::vector<std::string>& removed) {
  const std::string room = groupId + "@conference." + settings_.domain;
  const std::string domain = settings_.domain;
  Link* link = &links_->admin;
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    // Entering makes the room (members-only and persistent by the server's defaults).
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    const std::string to = room + "/kwl-server";
    xmpp_stanza_set_to(presence, to.c_str());
    xmpp_stanza_t* x = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(x, "x");
    xmpp_stanza_set_ns(x, "http://jabber.org/protocol/muc");
    xmpp_stanza_t* history = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(history, "history");
    // The server would otherwise replay the room's recent messages to the back end on entering.
    xmpp_stanza_set_attribute(history, "maxstanzas", "0");
    xmpp_stanza_add_child_ex(x, history, 0);
    xmpp_stanza_add_child_ex(presence, x, 0);
    sendRelease(conn, presence);

    for (const auto& u : users) setAffiliation(ctx, conn, room, domain, u, "member");
    // Comes after the additions, so a user named in both lists ends up outside the room.
    for (const auto& u : removed) setAffiliation(ctx, conn, room, domain, u, "none");

    auto check = std::make_unique<MemberCheck>();
    check->link = link;
    check->room = room;
    check->domain = domain;
    check->keep.insert(users.begin(), users.end());
    const std::string id = nextId();
    xmpp_stanza_t* query = nullptr;
    xmpp_stanza_t* iq = adminQuery(ctx, "get", room, id, &query);
    xmpp_stanza_t* item = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(item, "item");
    // Asks for plain members alone; owners such as the back end's own account are not in the
    // answer and so cannot be taken out by it.
    xmpp_stanza_set_attribute(item, "affiliation", "member");
    xmpp_stanza_add_child_ex(query, item, 0);
    link->checks[id] = std::move(check);
    xmpp_id_handler_add(conn, onMembers, id.c_str(), link);
    // Sent last: the server handles a stream in order, so the list it returns already reflects the
    // changes written above.
    sendRelease(conn, iq);
  });
}

// Queued like the other changes, so it takes effect after any earlier setGroupMembers for the
// room; a caller that needs it handled can follow it with flush().
void XmppBridge::destroyGroup(const std::string& groupId) {
  const std::string room = groupId + "@conference." + settings_.domain;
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
  });
}

void XmppBridge::endSessions(const std::string& user) {
  const std::string domain = settings_.domain;
  (void)links_->push(links_->admin, [=](xmpp_ctx_t* ctx, xmpp_conn_t* conn) {
    const std::string id = nextId();
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", id.c_str());
    // Addressed to the server's domain itself, not to the user, so the server's own module handles
    // it and no client sees it.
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
