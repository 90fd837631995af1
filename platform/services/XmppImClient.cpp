#include "platform/services/XmppImClient.h"

#include <strophe.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/services/XmppIncoming.h"

namespace services {

namespace {

constexpr const char* kComponent = "XmppImClient";
constexpr const char* kMucNamespace = "http://jabber.org/protocol/muc";
// How long one turn of the connection loop may wait on the socket; a message queued for
// sending waits at most this long.
constexpr unsigned long kTurnMs = 2;
// How long a text waits for the server's answer (a group's: the room passing it on; a
// one-to-one's: the answer to a ping written after it) before it counts as failed.
constexpr std::chrono::seconds kAnswerTimeout{15};
// Catching up with an archive (a room's on entering it, the user's own at each connection):
// what came after the archive's id of the newest message received from it, newest first in
// pages, at most this many; when nothing was received from it yet, a room's from its start
// (within the same bound), the user's own newest page alone.
constexpr int kCatchUpMax = 500;
constexpr int kCatchUpPage = 50;
// The user's own archive when it no longer holds the mark (pushed out by what came since): read
// whole, newest first, as far as the server keeps it (1,000 messages), so that nothing between
// what waited offline and the newest page is skipped.
constexpr int kCatchUpMarkLost = 1000;
// A room entry the room refused for now ("wait"), or left unanswered, is tried again after
// 1 s, 2 s, 4 s, … at most this long (with a little spread, so that many rooms refused at once
// do not come back at once).
constexpr std::chrono::seconds kEntryRetryMax{30};
constexpr std::chrono::seconds kEntryUnanswered{10};
// How long a text to a room this client is still entering waits for the entry before it fails.
constexpr std::chrono::seconds kHeldForEntry{90};
// A page the archive answers "wait" for is asked again after 1 s, 2 s, … (at most this many
// times for one catch-up).
constexpr int kCatchUpWaits = 10;
constexpr std::chrono::seconds kCatchUpWait{1};
// What a text sent through this client may hold: as many characters as the server takes of
// a one-to-one text, well under what receivers keep (16 KB of text, 32 KB of extension).
constexpr std::size_t kMaxSendCharacters = 2000;
constexpr std::size_t kMaxSendExtBytes = 32 * 1024;
constexpr const char* kRsmNamespace = "http://jabber.org/protocol/rsm";

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

void addTextChild(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const char* name, const std::string& value) {
  xmpp_stanza_t* child = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(child, name);
  if (!value.empty()) {
    xmpp_stanza_t* text = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(text, value.c_str());
    xmpp_stanza_add_child_ex(child, text, 0);
  }
  xmpp_stanza_add_child_ex(parent, child, 0);
}

std::string childText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const char* name) {
  xmpp_stanza_t* child = parent ? xmpp_stanza_get_child_by_name(parent, name) : nullptr;
  if (!child) return {};
  char* text = xmpp_stanza_get_text(child);
  std::string out = text ? text : "";
  if (text) xmpp_free(ctx, text);
  return out.size() <= 128 ? out : std::string();
}

foundation::Error imError(ImErrorCode code, std::string message) {
  return foundation::Error{"services.im", static_cast<int>(code), std::move(message)};
}

// 128 random bits as hex, from the system's random source.
std::string unguessableId() {
  static std::mutex mutex;
  static std::random_device device;
  static const char* digits = "0123456789abcdef";
  std::string out;
  std::lock_guard lock(mutex);
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = device();
    for (int shift = 28; shift >= 0; shift -= 4) out += digits[(word >> shift) & 15];
  }
  return out;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct StropheText {
  xmpp_ctx_t* ctx;
  char* text;
  ~StropheText() {
    if (text) xmpp_free(ctx, text);
  }
  std::string str() const { return text ? std::string(text) : std::string(); }
};

struct Library {
  Library() { xmpp_initialize(); }
};

}  // namespace

XmppSettings XmppSettings::fromConfiguration(const foundation::Value& configuration) {
  XmppSettings s;
  const foundation::Value* x = foundation::find(configuration, "xmpp");
  if (!x || !x->is_object()) return s;
  if (auto* v = foundation::find(*x, "host"); v && v->is_string()) s.host = v->get<std::string>();
  if (auto* v = foundation::find(*x, "port"); v && v->is_number_integer()) s.port = v->get<int>();
  if (auto* v = foundation::find(*x, "domain"); v && v->is_string()) s.domain = v->get<std::string>();
  if (auto* v = foundation::find(*x, "resource"); v && v->is_string()) s.resource = v->get<std::string>();
  if (auto* v = foundation::find(*x, "server_account"); v && v->is_string()) s.serverAccount = v->get<std::string>();
  return s;
}

// What the calling threads and the connection thread share, behind one lock. The
// libstrophe objects belong to the connection thread alone.
struct XmppImClient::Connection {
  XmppImClient* owner = nullptr;
  XmppSettings settings;

  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::string username;  // empty: not wanted online
  std::string password;
  std::uint64_t generation = 0;  // one per sign-in
  Phase phase = Phase::Idle;
  std::optional<foundation::Error> loginError;
  bool everOnline = false;  // in this sign-in
  // The local session of this sign-in is open: what the server hands over can be stored.
  // Until then the connection announces no presence, so the server keeps holding this
  // user's waiting messages instead of sending them into a store that would refuse them.
  bool sessionReady = false;
  int reconnects = 0;
  std::set<std::string> rooms;
  std::deque<std::function<void(xmpp_ctx_t*, xmpp_conn_t*)>> outbox;

  // Texts written and waiting for the server's answer (connection thread only): by message
  // id, what settles the send, until when, and the one address whose refusal counts (the
  // room, or the addressee). A group text is settled by the room passing it on; a
  // one-to-one text by the answer to the ping written after it (by its id in `pings`).
  struct AwaitingAnswer {
    std::function<void(std::optional<foundation::Error>)> settle;
    std::chrono::steady_clock::time_point deadline;
    std::string refuser;
  };
  std::map<std::string, AwaitingAnswer> awaitingEcho;
  std::map<std::string, std::string> pings;

  // This connection's entries of rooms (connection thread only), by group id: asked and not
  // yet answered, refused for now (asked again at `retryAt`), or entered.
  struct Entry {
    bool entered = false;
    int refusals = 0;
    std::chrono::steady_clock::time_point askedAt{};
    std::optional<std::chrono::steady_clock::time_point> retryAt;
  };
  std::map<std::string, Entry> entries;
  // Texts to a room being entered, written once it is (connection thread only).
  struct HeldText {
    std::string room;
    std::chrono::steady_clock::time_point until;
    std::function<void(xmpp_ctx_t*, xmpp_conn_t*, std::optional<foundation::Error>)> go;
  };
  std::deque<HeldText> held;
  bool entering(const std::string& room) const {
    auto it = entries.find(room);
    return it != entries.end() && !it->second.entered;
  }
  void enterAgainLater(const std::string& room);
  void releaseHeld(const std::string& room, std::optional<foundation::Error> error);
  void settleEcho(const std::string& id, std::optional<foundation::Error> error);
  void failAllEchoes(const std::string& why);

  // Catching up with archives (connection thread only), by query id: the archive (a group
  // id, or "" for the user's own), the address asked ("" for the user's own account), the
  // mark it started after, the newest id of its first page, a newer id received live
  // meanwhile, and how much it took.
  struct CatchUp {
    std::string archive;
    std::string to;
    std::string after;
    std::string newest;
    std::optional<std::string> live;
    int taken = 0;
    int pages = 0;
    // The page last asked (its `before`), and when it is asked again after a "wait".
    std::string before;
    int waits = 0;
    std::optional<std::chrono::steady_clock::time_point> retryAt;
    // The archive no longer held the mark: read whole (kCatchUpMarkLost), the mark kept where it
    // was until the end.
    bool markLost = false;
    int limit() const { return markLost && archive.empty() ? kCatchUpMarkLost : kCatchUpMax; }
  };
  std::map<std::string, CatchUp> catchUps;
  // Archives whose catch-up this connection gave up on (their mark stays until the next one).
  std::set<std::string> unfinished;
  void startCatchUp(const std::string& archive, const std::string& to);
  void askPage(const std::string& queryId, const std::string& before);
  void finishCatchUp(const std::string& queryId);
  CatchUp* catchUpWith(const std::string& archive);
  bool markWaits(const std::string& archive);
  void noteArchiveId(const std::string& archive, const std::string& id);
  void onIq(xmpp_stanza_t* stanza);

  // Connection thread only.
  xmpp_ctx_t* ctx = nullptr;
  xmpp_conn_t* conn = nullptr;
  std::uint64_t connGeneration = 0;
  bool dropped = false;
  bool conflict = false;
  bool announced = false;  // this connection's first presence went out
  std::chrono::milliseconds delay{0};
  std::chrono::steady_clock::time_point nextAttempt{};

  void onConnection(xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError);
  void onMessage(xmpp_stanza_t* stanza);
  void onPresence(xmpp_stanza_t* stanza);
  void sendPresence(const std::string& to, bool muc, const std::string& room = "");
  void announce();
  void turn();
};

namespace {

void connectionHandler(xmpp_conn_t*, xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError,
                       void* userdata) {
  static_cast<XmppImClient::Connection*>(userdata)->onConnection(event, error, streamError);
}

int messageHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  static_cast<XmppImClient::Connection*>(userdata)->onMessage(stanza);
  return 1;  // stay installed
}

int presenceHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  static_cast<XmppImClient::Connection*>(userdata)->onPresence(stanza);
  return 1;
}

int iqHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* userdata) {
  static_cast<XmppImClient::Connection*>(userdata)->onIq(stanza);
  return 1;
}

}  // namespace

void XmppImClient::Connection::settleEcho(const std::string& id, std::optional<foundation::Error> error) {
  auto it = awaitingEcho.find(id);
  if (it == awaitingEcho.end()) return;
  auto settle = std::move(it->second.settle);
  awaitingEcho.erase(it);
  settle(std::move(error));
}

void XmppImClient::Connection::failAllEchoes(const std::string& why) {
  auto awaiting = std::move(awaitingEcho);
  awaitingEcho.clear();
  pings.clear();
  entries.clear();
  auto waiting = std::move(held);
  held.clear();
  for (auto& h : waiting) h.go(ctx, nullptr, imError(ImErrorCode::Unknown, why));
  // What an archive would still have handed over is asked again at the next connection.
  catchUps.clear();
  unfinished.clear();
  for (auto& [id, a] : awaiting) a.settle(imError(ImErrorCode::Unknown, why));
}

void XmppImClient::Connection::startCatchUp(const std::string& archive, const std::string& to) {
  if (catchUpWith(archive)) return;  // one at a time per archive
  // Nobody else can guess it: an answer to it that came from anywhere else is no answer.
  const std::string queryId = "catch-up-" + unguessableId();
  CatchUp c;
  c.archive = archive;
  c.to = to;
  c.after = owner->archiveMark(archive).value_or("");
  catchUps[queryId] = std::move(c);
  askPage(queryId, "");
}

// One page, newest first: after the mark and before `before` (the oldest id taken so far;
// empty: the newest page).
void XmppImClient::Connection::askPage(const std::string& queryId, const std::string& before) {
  CatchUp& c = catchUps.at(queryId);
  ++c.pages;
  c.before = before;
  xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", queryId.c_str());
  if (!c.to.empty()) xmpp_stanza_set_to(iq, c.to.c_str());
  xmpp_stanza_t* query = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(query, "query");
  xmpp_stanza_set_ns(query, kXmppMamNamespace);
  xmpp_stanza_set_attribute(query, "queryid", queryId.c_str());
  xmpp_stanza_t* set = xmpp_stanza_new(ctx);
  xmpp_stanza_set_name(set, "set");
  xmpp_stanza_set_ns(set, kRsmNamespace);
  addTextChild(ctx, set, "max", std::to_string(std::min(kCatchUpPage, c.limit() - c.taken)));
  if (!c.after.empty()) addTextChild(ctx, set, "after", c.after);
  addTextChild(ctx, set, "before", before);
  xmpp_stanza_add_child_ex(query, set, 0);
  xmpp_stanza_add_child_ex(iq, query, 0);
  xmpp_send(conn, iq);
  xmpp_stanza_release(iq);
}

void XmppImClient::Connection::finishCatchUp(const std::string& queryId) {
  auto it = catchUps.find(queryId);
  if (it == catchUps.end()) return;
  const std::string mark = it->second.live.value_or(it->second.newest);
  const std::string archive = it->second.archive;
  catchUps.erase(it);
  unfinished.erase(archive);
  if (mark.empty()) return;
  if (auto s = owner->setArchiveMark(archive, mark); !s) {
    foundation::logWarning(kComponent, "where catching up starts was not kept: " + s.error().message);
  }
}

XmppImClient::Connection::CatchUp* XmppImClient::Connection::catchUpWith(const std::string& archive) {
  for (auto& [queryId, c] : catchUps) {
    if (c.archive == archive) return &c;
  }
  return nullptr;
}

// Whether a message the archive kept, dealt with live now, moves where catching up starts only
// once the catch-up under way with that archive ends: one that started from a kept mark has
// yet to hand over what lies between. A first one (no mark kept) asks for the newest page
// alone, and the mark moves at once: a sign-out before that page came then costs what the
// archive held from before the first message received, never what came after it.
bool XmppImClient::Connection::markWaits(const std::string& archive) {
  const CatchUp* c = catchUpWith(archive);
  return (c && (!c->after.empty() || c->markLost)) || unfinished.count(archive) > 0;
}

// A message an archive kept reached us live and was dealt with: catching up starts after it
// next time.
void XmppImClient::Connection::noteArchiveId(const std::string& archive, const std::string& id) {
  if (CatchUp* c = catchUpWith(archive)) c->live = id;
  if (markWaits(archive)) return;
  if (auto s = owner->setArchiveMark(archive, id); !s) {
    foundation::logWarning(kComponent, "where catching up starts was not kept: " + s.error().message);
  }
}

void XmppImClient::Connection::onIq(xmpp_stanza_t* stanza) {
  const char* id = xmpp_stanza_get_id(stanza);
  const char* type = xmpp_stanza_get_type(stanza);
  if (!id || !type) return;
  const std::string kind = type;
  if (kind != "result" && kind != "error") return;
  const char* from = xmpp_stanza_get_from(stanza);
  if (auto ping = pings.find(id); ping != pings.end()) {
    // The server answered the ping written after a text: it took the text first.
    if (!from || settings.domain == from) {
      const std::string messageId = ping->second;
      pings.erase(ping);
      settleEcho(messageId, std::nullopt);
    }
    return;
  }
  auto it = catchUps.find(id);
  if (it == catchUps.end()) return;
  CatchUp& c = it->second;
  std::string me;
  {
    std::lock_guard lock(mutex);
    me = username + "@" + settings.domain;
  }
  const bool fromArchive = c.to.empty() ? (!from || me == from) : c.to == (from ? from : "");
  if (!fromArchive) return;
  if (kind == "error") {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    const char* errorType = error ? xmpp_stanza_get_type(error) : nullptr;
    if (errorType && std::strcmp(errorType, "wait") == 0 && c.waits < kCatchUpWaits) {
      // The archive is busy (or this user asked much of it): the same page again shortly.
      ++c.waits;
      c.retryAt = std::chrono::steady_clock::now() + kCatchUpWait * c.waits;
      return;
    }
    if (error && xmpp_stanza_get_child_by_name(error, "item-not-found") && !c.after.empty()) {
      // The archive no longer has the mark (it expired, or more came since than it keeps):
      // everything it holds is read, since what lies between the mark and its newest page
      // was never received.
      c.after.clear();
      c.markLost = true;
      c.pages = 0;
      askPage(id, "");
      return;
    }
    foundation::logInfo(kComponent, "an archive was not read: " + std::string(c.to.empty() ? "own" : c.to));
    // Where catching up starts stays where it was for the rest of this connection: a live
    // message moving it now would put what the archive did not hand over behind it for good.
    // The next connection asks again.
    unfinished.insert(c.archive);
    catchUps.erase(it);
    return;
  }
  xmpp_stanza_t* fin = xmpp_stanza_get_child_by_name_and_ns(stanza, "fin", kXmppMamNamespace);
  xmpp_stanza_t* set = fin ? xmpp_stanza_get_child_by_name_and_ns(fin, "set", kRsmNamespace) : nullptr;
  const char* complete = fin ? xmpp_stanza_get_attribute(fin, "complete") : nullptr;
  const std::string first = childText(ctx, set, "first");
  if (c.pages == 1) c.newest = childText(ctx, set, "last");
  const bool more = !(complete && std::string(complete) == "true") && !first.empty();
  // A room never heard from is read from its start, and so is the user's own archive that no
  // longer holds the mark; the user's own archive never read, only for its newest page.
  const bool further = !c.after.empty() || !c.archive.empty() || c.markLost;
  if (more && further && c.taken < c.limit() && c.pages < c.limit() / kCatchUpPage + 1) {
    askPage(id, first);
    return;
  }
  finishCatchUp(id);
}

void XmppImClient::Connection::sendPresence(const std::string& to, bool muc, const std::string& room) {
  xmpp_stanza_t* presence = xmpp_presence_new(ctx);
  if (!to.empty()) xmpp_stanza_set_to(presence, to.c_str());
  if (muc) {
    xmpp_stanza_t* x = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(x, "x");
    xmpp_stanza_set_ns(x, kMucNamespace);
    // No history on entering: what the room said meanwhile is asked of its archive, after
    // the newest message received from it (below); what this client already has is
    // recognised by its sender and id.
    xmpp_stanza_t* history = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(history, "history");
    xmpp_stanza_set_attribute(history, "maxstanzas", "0");
    xmpp_stanza_add_child_ex(x, history, 0);
    xmpp_stanza_add_child_ex(presence, x, 0);
  }
  xmpp_send(conn, presence);
  xmpp_stanza_release(presence);
  if (muc && !room.empty()) {
    Entry& e = entries[room];
    e.entered = false;
    e.retryAt.reset();
    e.askedAt = std::chrono::steady_clock::now();
    startCatchUp(room, owner->groupJid(room));
  }
}

// The room refused the entry for now (or never answered it): asked again after a pause that
// doubles with each refusal, up to kEntryRetryMax.
void XmppImClient::Connection::enterAgainLater(const std::string& room) {
  Entry& e = entries[room];
  e.entered = false;
  ++e.refusals;
  static thread_local std::minstd_rand spread{std::random_device{}()};
  const auto base = std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << std::min(e.refusals - 1, 5)),
                                                        kEntryRetryMax);
  const auto extra = std::chrono::milliseconds(spread() % (base.count() / 4 + 1));
  e.retryAt = std::chrono::steady_clock::now() + base + extra;
  foundation::logInfo(kComponent, "a room refused this client's entry for now; entering again in " +
                                      std::to_string((base + extra).count()) + " ms");
}

// The texts held for `room` are written now (entered), or fail with `error`.
void XmppImClient::Connection::releaseHeld(const std::string& room, std::optional<foundation::Error> error) {
  std::deque<HeldText> now, later;
  for (auto& h : held) (h.room == room ? now : later).push_back(std::move(h));
  held = std::move(later);
  for (auto& h : now) h.go(ctx, error ? nullptr : conn, error);
}

// The first presence of a connection: the server then hands over what waited while this
// user was away and sends live messages here; the rooms are entered again.
void XmppImClient::Connection::announce() {
  if (!conn || dropped || announced) return;
  std::set<std::string> joined;
  std::string nick;
  {
    std::lock_guard lock(mutex);
    if (phase != Phase::Online || !sessionReady) return;
    joined = rooms;
    nick = username;
  }
  announced = true;
  sendPresence("", false);
  // What reached this user's archive while the previous connection was dying (answered
  // delivered by the server, never received here).
  startCatchUp("", "");
  for (const auto& room : joined) sendPresence(owner->groupJid(room) + "/" + nick, true, room);
}

void XmppImClient::Connection::onConnection(xmpp_conn_event_t event, int error, xmpp_stream_error_t* streamError) {
  if (event == XMPP_CONN_CONNECT) {
    bool again = false;
    {
      std::lock_guard lock(mutex);
      phase = Phase::Online;
      again = everOnline;
      if (everOnline) ++reconnects;
      everOnline = true;
      loginError.reset();
    }
    announce();
    delay = settings.firstRetryDelay;
    changed.notify_all();
    if (again) {
      // What the server said once while the connection was down (a new group) is asked again
      // by whoever listens.
      ImEvent back;
      back.type = ImEventType::Reconnected;
      (void)owner->deliverEvent(back);
    }
    return;
  }
  // XMPP_CONN_DISCONNECT or XMPP_CONN_FAIL.
  dropped = true;
  if (streamError && streamError->type == XMPP_SE_CONFLICT) conflict = true;
  std::lock_guard lock(mutex);
  if (!everOnline && connGeneration == generation && !username.empty()) {
    // The first connection of a sign-in: the sign-in fails with it.
    loginError = error != 0 ? imError(ImErrorCode::Unknown, "cannot reach the messaging server")
                            : imError(ImErrorCode::AuthenticationFailed, "wrong messaging user name or password");
    phase = Phase::Failed;
  } else if (phase == Phase::Online || phase == Phase::Connecting) {
    phase = Phase::Waiting;
  }
  changed.notify_all();
}

void XmppImClient::Connection::onMessage(xmpp_stanza_t* stanza) {
  XmppReader reader{settings.domain, settings.serverAccount, {}};
  {
    std::lock_guard lock(mutex);
    reader.me = username;
  }
  XmppIncoming incoming = readXmppMessage(ctx, stanza, reader, nowMs());
  bool firstPage = false;
  if (!incoming.queryId.empty()) {
    // An archive's answer: only to a catch-up of ours, from the archive it asked.
    auto it = catchUps.find(incoming.queryId);
    if (it == catchUps.end() || it->second.archive != incoming.archive || it->second.to != incoming.resultFrom) return;
    ++it->second.taken;
    firstPage = it->second.after.empty() && !it->second.markLost && !it->second.live && it->second.pages == 1;
  }
  // A live message an archive kept moves where catching up starts once it was dealt with:
  // dropped here, passed on, or kept (not when the store failed to keep it).
  const bool live = incoming.queryId.empty() && !incoming.archiveId.empty();
  if (live && incoming.kind != XmppIncoming::Kind::Message) noteArchiveId(incoming.archive, incoming.archiveId);
  // So does one the archive hands over in a first catch-up (no mark kept: its newest page
  // alone, oldest first), so that a sign-out before the page's end costs none of what it
  // handed over. Once a live message came, the mark is past the whole page and stays.
  const bool pageMark = firstPage && !incoming.archiveId.empty();
  if (pageMark && incoming.kind != XmppIncoming::Kind::Message) {
    if (auto s = owner->setArchiveMark(incoming.archive, incoming.archiveId); !s) {
      foundation::logWarning(kComponent, "where catching up starts was not kept: " + s.error().message);
    }
  }
  switch (incoming.kind) {
    case XmppIncoming::Kind::Ignored: return;
    case XmppIncoming::Kind::Refused: {
      // The room (or the server for the addressee) refusing a text of ours. A refusal from
      // anyone else is no answer.
      auto it = awaitingEcho.find(incoming.id);
      if (it != awaitingEcho.end() && it->second.refuser == incoming.refusedBy) {
        settleEcho(incoming.id, imError(ImErrorCode::Unknown, incoming.why));
      }
      return;
    }
    case XmppIncoming::Kind::Echo:
      // The room passed our text on: it reached the group.
      settleEcho(incoming.id, std::nullopt);
      return;
    case XmppIncoming::Kind::Message: break;
  }
  ImEvent event;
  event.type = ImEventType::MessagesReceived;
  event.messages.push_back(std::move(incoming.message));
  const bool serverGroup = event.messages.front().fromServer && event.messages.front().chatType == ImChatType::GroupChat;
  const std::string group = event.messages.front().conversationId;
  // The mark is kept with the message, before anyone hears of it.
  std::optional<LocalImClient::ArchiveMark> mark;
  if ((live && !markWaits(incoming.archive)) || pageMark) {
    mark = LocalImClient::ArchiveMark{incoming.archive, incoming.archiveId};
  }
  if (auto s = owner->deliverEvent(event, mark); !s) {
    foundation::logWarning(kComponent, "a received message was not stored: " + s.error().message);
  } else if (live) {
    if (CatchUp* c = catchUpWith(incoming.archive)) c->live = incoming.archiveId;
  }
  // The server speaks of a group this user belongs to (a new one, or one changed): its room
  // is entered when it is not yet.
  if (serverGroup) owner->joinGroup(group);
}

void XmppImClient::Connection::onPresence(xmpp_stanza_t* stanza) {
  const char* from = xmpp_stanza_get_from(stanza);
  if (!from) return;
  StropheText domain{ctx, xmpp_jid_domain(ctx, from)};
  StropheText node{ctx, xmpp_jid_node(ctx, from)};
  StropheText resource{ctx, xmpp_jid_resource(ctx, from)};
  if (domain.str() != "conference." + settings.domain || node.str().empty()) return;
  const char* type = xmpp_stanza_get_type(stanza);
  const std::string kind = type ? type : "";
  const std::string room = node.str();
  bool self = false;
  {
    std::lock_guard lock(mutex);
    self = resource.str() == username;
  }
  if (!self) return;
  if (kind.empty()) {
    // The room speaks of this user as present: entered; what waited for it goes out.
    auto it = entries.find(room);
    if (it == entries.end() || it->second.entered) return;
    it->second.entered = true;
    it->second.refusals = 0;
    it->second.retryAt.reset();
    releaseHeld(room, std::nullopt);
    return;
  }
  if (kind == "error") {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    const char* errorType = error ? xmpp_stanza_get_type(error) : nullptr;
    if (errorType && std::strcmp(errorType, "wait") == 0 && entries.count(room)) {
      // Refused for now (the server's bound on presences, a busy room): entered again later.
      enterAgainLater(room);
      return;
    }
  }
  if (kind != "error" && kind != "unavailable") return;
  // Refused entry, or this user out of the room (removed, or the room destroyed): the room is
  // not entered again until the server speaks of it.
  {
    std::lock_guard lock(mutex);
    rooms.erase(room);
  }
  entries.erase(room);
  releaseHeld(room, imError(ImErrorCode::Unknown, kind == "error" ? "the group's room refused this member"
                                                                   : "this member is no longer in the group's room"));
}

void XmppImClient::Connection::turn() {
  std::string user, pass;
  std::uint64_t gen = 0;
  {
    std::unique_lock lock(mutex);
    user = username;
    pass = password;
    gen = generation;
  }
  // A sign-out or a new sign-in ends the connection of the previous one.
  if (conn && (user.empty() || connGeneration != gen)) {
    failAllEchoes("signed out before the group passed the message on");
    if (!dropped) {
      xmpp_disconnect(conn);
      for (int i = 0; i < 50 && !dropped; ++i) xmpp_run_once(ctx, 10);
    }
    xmpp_conn_release(conn);
    conn = nullptr;
    dropped = false;
    conflict = false;
  }
  if (conn && dropped) {
    failAllEchoes("the connection dropped before the group passed the message on");
    xmpp_conn_release(conn);
    conn = nullptr;
    dropped = false;
    if (conflict) {
      conflict = false;
      {
        std::lock_guard lock(mutex);
        username.clear();
        password.clear();
        phase = Phase::Idle;
      }
      ImEvent event;
      event.type = ImEventType::LoggedInFromOtherDevice;
      (void)owner->deliverEvent(event);
      return;
    }
    std::lock_guard lock(mutex);
    if (phase == Phase::Failed) {
      // The sign-in failed; nothing is retried until the next one.
      username.clear();
      password.clear();
    } else {
      if (delay.count() == 0) delay = settings.firstRetryDelay;
      nextAttempt = std::chrono::steady_clock::now() + delay;
      delay = std::min(delay * 2, settings.maxRetryDelay);
      phase = Phase::Waiting;
      foundation::logInfo(kComponent, "connection lost; trying again in " +
                                          std::to_string((nextAttempt - std::chrono::steady_clock::now()) /
                                                         std::chrono::milliseconds(1)) +
                                          " ms");
    }
    return;
  }
  if (!conn && !user.empty() && std::chrono::steady_clock::now() >= nextAttempt) {
    conn = xmpp_conn_new(ctx);
    connGeneration = gen;
    announced = false;
    // Loopback or a trusted network: the server offers no TLS certificate of its own.
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = user + "@" + settings.domain + "/" + settings.resource;
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, pass.c_str());
    xmpp_handler_add(conn, messageHandler, nullptr, "message", nullptr, this);
    xmpp_handler_add(conn, presenceHandler, nullptr, "presence", nullptr, this);
    xmpp_handler_add(conn, iqHandler, nullptr, "iq", nullptr, this);
    {
      std::lock_guard lock(mutex);
      if (phase != Phase::Waiting) phase = Phase::Connecting;
    }
    if (xmpp_connect_client(conn, settings.host.c_str(), static_cast<unsigned short>(settings.port),
                            connectionHandler, this) != XMPP_EOK) {
      dropped = true;
      onConnection(XMPP_CONN_FAIL, 1, nullptr);
    }
  }
  // Queued sends: written when online, failed otherwise.
  std::deque<std::function<void(xmpp_ctx_t*, xmpp_conn_t*)>> work;
  bool online = false;
  {
    std::lock_guard lock(mutex);
    work.swap(outbox);
    online = phase == Phase::Online;
  }
  for (auto& job : work) job(ctx, online && conn && !dropped ? conn : nullptr);
  const auto now = std::chrono::steady_clock::now();
  if (conn && !dropped && announced) {
    std::string nick;
    std::set<std::string> wanted;
    {
      std::lock_guard lock(mutex);
      nick = username;
      wanted = rooms;
    }
    std::vector<std::string> again;
    for (auto it = entries.begin(); it != entries.end();) {
      Entry& e = it->second;
      if (!wanted.count(it->first)) {
        it = entries.erase(it);
        continue;
      }
      if (!e.entered && !e.retryAt && now - e.askedAt > kEntryUnanswered) enterAgainLater(it->first);
      if (e.retryAt && *e.retryAt <= now) again.push_back(it->first);
      ++it;
    }
    for (const auto& room : again) sendPresence(owner->groupJid(room) + "/" + nick, true, room);
  }
  for (auto it = held.begin(); it != held.end();) {
    if (it->until > now) {
      ++it;
      continue;
    }
    auto go = std::move(it->go);
    it = held.erase(it);
    go(ctx, nullptr, imError(ImErrorCode::Unknown, "the group's room could not be entered in time"));
  }
  if (conn && !dropped) {
    for (auto& [queryId, c] : catchUps) {
      if (!c.retryAt || *c.retryAt > now) continue;
      c.retryAt.reset();
      --c.pages;
      askPage(queryId, c.before);
    }
  }
  for (auto it = awaitingEcho.begin(); it != awaitingEcho.end();) {
    if (it->second.deadline > now) {
      ++it;
      continue;
    }
    auto settle = std::move(it->second.settle);
    it = awaitingEcho.erase(it);
    settle(imError(ImErrorCode::Unknown, "the messaging server did not answer in time"));
  }
  if (conn) {
    xmpp_run_once(ctx, kTurnMs);
  } else {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping || !outbox.empty(); });
  }
}

XmppImClient::XmppImClient(std::string databasePath, const foundation::Value& configuration)
    : LocalImClient(std::move(databasePath), foundation::Value::object()),
      settings_(XmppSettings::fromConfiguration(configuration)),
      connection_(std::make_shared<Connection>()) {
  static Library library;
  connection_->owner = this;
  connection_->settings = settings_;
  thread_ = std::thread([this] { run(); });
}

XmppImClient::~XmppImClient() { stopThread(); }

void XmppImClient::run() {
  Connection& c = *connection_;
  c.ctx = xmpp_ctx_new(nullptr, nullptr);
  for (;;) {
    {
      std::lock_guard lock(c.mutex);
      if (c.stopping) break;
    }
    c.turn();
  }
  if (c.conn) {
    // A connection still signing in finishes first (bounded): libstrophe keeps what its
    // sign-in exchange holds until the server answers it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto signingIn = [&] {
      std::lock_guard lock(c.mutex);
      return c.phase == Phase::Connecting || c.phase == Phase::Waiting;
    };
    while (!c.dropped && signingIn() && std::chrono::steady_clock::now() < deadline) xmpp_run_once(c.ctx, 10);
    if (!c.dropped) {
      xmpp_disconnect(c.conn);
      for (int i = 0; i < 50 && !c.dropped; ++i) xmpp_run_once(c.ctx, 10);
    }
    xmpp_conn_release(c.conn);
    c.conn = nullptr;
  }
  c.failAllEchoes("the messaging client stopped");
  // Sends still queued fail.
  std::deque<std::function<void(xmpp_ctx_t*, xmpp_conn_t*)>> work;
  {
    std::lock_guard lock(c.mutex);
    work.swap(c.outbox);
  }
  for (auto& job : work) job(c.ctx, nullptr);
  xmpp_ctx_free(c.ctx);
  c.ctx = nullptr;
}

void XmppImClient::stopThread() {
  {
    std::lock_guard lock(connection_->mutex);
    connection_->stopping = true;
  }
  connection_->changed.notify_all();
  if (thread_.joinable()) thread_.join();
}

foundation::Status XmppImClient::login(const std::string& username, const std::string& password) {
  if (!isInitialized()) return imError(ImErrorCode::NotInitialized, "the messaging client is not started");
  if (username.empty() || password.empty()) {
    return imError(ImErrorCode::InvalidCredentials, "messaging user name or password is empty");
  }
  Connection& c = *connection_;
  {
    std::unique_lock lock(c.mutex);
    if (!c.username.empty()) {
      if (c.username == username && c.phase == Phase::Online) return LocalImClient::login(username, password);
      if (c.username != username) return imError(ImErrorCode::AlreadyLoggedIn, "another messaging user is signed in");
    }
    c.username = username;
    c.password = password;
    ++c.generation;
    c.everOnline = false;
    c.sessionReady = false;
    c.loginError.reset();
    c.phase = Phase::Connecting;
    c.nextAttempt = {};
    c.delay = std::chrono::milliseconds(0);
    const bool settled = c.changed.wait_for(lock, settings_.loginTimeout, [&] {
      return c.phase == Phase::Online || c.phase == Phase::Failed || c.stopping;
    });
    if (!settled || c.phase != Phase::Online) {
      foundation::Error error = c.loginError.value_or(
          imError(ImErrorCode::Unknown, settled ? "the messaging client stopped" : "the messaging server did not answer"));
      c.username.clear();
      c.password.clear();
      c.phase = Phase::Idle;
      return error;
    }
  }
  // The session and the store follow the server's answer; then the connection says it is
  // here and the messages that waited come in.
  auto s = LocalImClient::login(username, password);
  std::lock_guard lock(c.mutex);
  if (!s) {
    c.username.clear();
    c.password.clear();
    return s;
  }
  c.sessionReady = true;
  Connection* raw = &c;
  c.outbox.push_back([raw](xmpp_ctx_t*, xmpp_conn_t*) { raw->announce(); });
  c.changed.notify_all();
  return s;
}

foundation::Status XmppImClient::logout(ImDeviceTokenUnbinding unbinding) {
  {
    std::lock_guard lock(connection_->mutex);
    connection_->username.clear();
    connection_->password.clear();
    connection_->rooms.clear();
    connection_->sessionReady = false;
    connection_->phase = Phase::Idle;
  }
  connection_->changed.notify_all();
  return LocalImClient::logout(unbinding);
}

bool XmppImClient::isLoggedIn() const {
  {
    std::lock_guard lock(connection_->mutex);
    if (connection_->username.empty() || connection_->phase == Phase::Connecting) return false;
  }
  return LocalImClient::isLoggedIn();
}

bool XmppImClient::isConnected() const {
  std::lock_guard lock(connection_->mutex);
  return connection_->phase == Phase::Online;
}

int XmppImClient::reconnectCount() const {
  std::lock_guard lock(connection_->mutex);
  return connection_->reconnects;
}

std::string XmppImClient::groupJid(const std::string& groupId) const {
  return groupId + "@conference." + settings_.domain;
}

void XmppImClient::joinGroup(const std::string& groupId) {
  if (groupId.empty()) return;
  Connection& c = *connection_;
  std::lock_guard lock(c.mutex);
  if (!c.rooms.insert(groupId).second) return;
  const std::string to = groupJid(groupId) + "/" + c.username;
  Connection* raw = &c;
  c.outbox.push_back([raw, to, groupId](xmpp_ctx_t*, xmpp_conn_t* conn) {
    // Otherwise entered with the connection's first presence.
    if (conn && raw->announced) raw->sendPresence(to, true, groupId);
  });
  c.changed.notify_all();
}

void XmppImClient::sendMessage(ImMessage message, SendCompletion completion) {
  const auto finish = [this](ImMessage m, std::optional<foundation::Error> error, SendCompletion done) {
    if (auto s = updateMessageStatus(m.messageId, m.status); !s) {
      foundation::logWarning(kComponent, "message status not stored: " + s.error().message);
    }
    if (!done) return;
    foundation::mainQueue().async([m = std::move(m), error = std::move(error), done = std::move(done)] {
      done(m, error);
    });
  };
  auto me = currentUsername();
  if (!me) {
    message.status = ImMessageStatus::Failed;
    if (completion) {
      foundation::mainQueue().async([message, completion] {
        completion(message, imError(ImErrorCode::NotLoggedIn, "not signed in to messaging"));
      });
    }
    return;
  }
  // A recipient is a user name or a group id of this server: never a whole address.
  const bool plainName = !message.to.empty() && message.to.find_first_of("@/ \t\r\n\"'<>&") == std::string::npos;
  if (!plainName || message.chatType == ImChatType::ChatRoom) {
    message.status = ImMessageStatus::Failed;
    if (completion) {
      foundation::mainQueue().async([message, completion] {
        completion(message, imError(ImErrorCode::InvalidArgument, "a message needs a recipient"));
      });
    }
    return;
  }
  // Receivers drop what is longer: such a text is refused here, not shown sent.
  const std::string extText = message.ext.is_object() ? foundation::toJsonText(message.ext) : "{}";
  if (characters(message.body) > kMaxSendCharacters || extText.size() > kMaxSendExtBytes) {
    message.status = ImMessageStatus::Failed;
    if (!message.messageId.empty()) (void)updateMessageStatus(message.messageId, message.status);
    if (completion) {
      foundation::mainQueue().async([message, completion] {
        completion(message, imError(ImErrorCode::InvalidArgument, "a message has at most 2000 characters"));
      });
    }
    return;
  }
  if (message.messageId.empty()) {
    static std::atomic<std::uint64_t> counter{0};
    message.messageId = *me + "-" + std::to_string(nowMs()) + "-" + std::to_string(++counter);
  }
  message.from = *me;
  if (message.conversationId.empty()) message.conversationId = message.to;
  if (message.timestampMs == 0) message.timestampMs = nowMs();
  message.status = ImMessageStatus::Delivering;
  message.isRead = true;
  if (auto s = insertMessage(message); !s) {
    foundation::logWarning(kComponent, "sent message not stored: " + s.error().message);
  }
  const std::string to =
      message.chatType == ImChatType::GroupChat ? groupJid(message.to) : message.to + "@" + settings_.domain;
  Connection& c = *connection_;
  std::lock_guard lock(c.mutex);
  Connection* raw = &c;
  auto write = [raw, message, to, extText, completion, finish](xmpp_ctx_t* ctx, xmpp_conn_t* conn,
                                                              std::optional<foundation::Error> refusal) mutable {
    if (!conn) {
      message.status = ImMessageStatus::Failed;
      finish(std::move(message), refusal.value_or(imError(ImErrorCode::Unknown, "not connected to the messaging server")),
             std::move(completion));
      return;
    }
    xmpp_stanza_t* stanza = xmpp_message_new(
        ctx, message.chatType == ImChatType::GroupChat ? "groupchat" : "chat", to.c_str(), message.messageId.c_str());
    xmpp_message_set_body(stanza, message.body.c_str());
    xmpp_stanza_t* ext = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(ext, "ext");
    xmpp_stanza_set_ns(ext, kXmppExtNamespace);
    if (message.bodyType == ImMessageBodyType::Command) xmpp_stanza_set_attribute(ext, "kind", "cmd");
    xmpp_stanza_t* text = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(text, extText.c_str());
    xmpp_stanza_add_child_ex(ext, text, 0);
    xmpp_stanza_add_child_ex(stanza, ext, 0);
    xmpp_send(conn, stanza);
    xmpp_stanza_release(stanza);
    // Sent once the server answers for it: a group's room by passing it on (its echo), the
    // server for a one-to-one text by answering a ping written after it (it handles one
    // client's stanzas in order). Failed on the room's or the addressee's refusal, when the
    // connection drops first, or without an answer in time.
    const std::string id = message.messageId;
    const bool group = message.chatType == ImChatType::GroupChat;
    raw->awaitingEcho[id] = {[message, completion, finish](std::optional<foundation::Error> error) mutable {
                               message.status = error ? ImMessageStatus::Failed : ImMessageStatus::Succeeded;
                               finish(std::move(message), std::move(error), std::move(completion));
                             },
                             std::chrono::steady_clock::now() + kAnswerTimeout, to};
    if (group) return;
    const std::string pingId = "ack-" + id;
    xmpp_stanza_t* ping = xmpp_iq_new(ctx, "get", pingId.c_str());
    xmpp_stanza_set_to(ping, raw->settings.domain.c_str());
    xmpp_stanza_t* body = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(body, "ping");
    xmpp_stanza_set_ns(body, "urn:xmpp:ping");
    xmpp_stanza_add_child_ex(ping, body, 0);
    xmpp_send(conn, ping);
    xmpp_stanza_release(ping);
    raw->pings[pingId] = id;
  };
  const std::string room = message.chatType == ImChatType::GroupChat ? message.to : std::string();
  c.outbox.push_back([raw, room, write = std::move(write)](xmpp_ctx_t* ctx, xmpp_conn_t* conn) mutable {
    // A text to a room this connection is still entering (or was refused for now) waits for
    // the entry: the room would refuse it from a non-occupant.
    if (conn && !room.empty() && raw->entering(room)) {
      raw->held.push_back({room, std::chrono::steady_clock::now() + kHeldForEntry, std::move(write)});
      return;
    }
    write(ctx, conn, std::nullopt);
  });
  c.changed.notify_all();
}

}  // namespace services
