/*
 * Keeps one chat connection alive and turns each message that arrives on it into a stored text
 * and, when a turn is free, an answer. The thread begun by start() makes, drives and releases the
 * connection in run(); libstrophe calls the callbacks on that same thread from inside
 * xmpp_run_once, so ctx_, conn_ and dropped_ need no lock. Other threads reach the loop only
 * through the atomic flags. open() has to succeed before start(), or the store answers Failed for
 * each text.
 */
#include "server/xmpp/ServiceDesk.h"

#include <strophe.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

namespace chat {

namespace {

// The pause doubles from the first value up to the second: 250, 500, 1000, 2000, 4000, then 4000
// ms each time.
constexpr std::chrono::milliseconds kFirstPause{250};
constexpr std::chrono::milliseconds kLongestPause{4000};
// What a text to the desk may hold (as Prosody's guard lets through).
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
constexpr std::size_t kMaxMessageId = 64;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Owns a string libstrophe allocated, which has to go back through xmpp_free with the same
// context. A null string reads as empty in str().
struct Text {
  xmpp_ctx_t* ctx;
  char* text;
  ~Text() {
    if (text) xmpp_free(ctx, text);
  }
  std::string str() const { return text ? std::string(text) : std::string(); }
};

bool isUserName(const std::string& s) {
  return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Accepts 1 to 64 ASCII-style id characters. The cast matters: std::isalnum is undefined for a
// negative char, which a UTF-8 byte can be.
bool plainId(const std::string& id) {
  if (id.empty() || id.size() > kMaxMessageId) return false;
  for (char c : id) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  }
  return true;
}

// The random device is shared by all callers, hence the lock around its use.
std::string randomId() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  return "desk-" + std::to_string(device()) + "-" + std::to_string(device());
}

}  // namespace

struct ServiceDeskCallbacks {
  // Only sets flags on a loss: the connection is still in use by libstrophe while this runs, so
  // run() releases it on its next round.
  static void connection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self) {
    auto* desk = static_cast<ServiceDesk*>(self);
    if (event == XMPP_CONN_CONNECT) {
      // Present: the server hands over what waited, then sends texts here as they come.
      xmpp_stanza_t* presence = xmpp_presence_new(desk->ctx_);
      xmpp_send(desk->conn_, presence);
      xmpp_stanza_release(presence);
      desk->ready_ = true;
      desk->log("customer-service desk signed in");
      return;
    }
    desk->dropped_ = true;
    desk->ready_ = false;
  }
  static int message(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
    static_cast<ServiceDesk*>(self)->onMessage(stanza);
    // A handler that returns 0 is removed by libstrophe; 1 keeps it for the next message.
    return 1;
  }
};

ServiceDesk::ServiceDesk(ServiceDeskSettings settings) : settings_(std::move(settings)) {}

ServiceDesk::~ServiceDesk() { stop(); }

bool ServiceDesk::open(std::string* error) { return store_.open(settings_.storePath, error); }

void ServiceDesk::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  xmpp_initialize();
  thread_ = std::thread([this] { run(); });
}

void ServiceDesk::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

// The flag is consumed only while there is no connection. Set while the link is up, it stays and
// makes the first attempt after the next drop immediate.
void ServiceDesk::retryNow() { retry_ = true; }

bool ServiceDesk::ready() const { return ready_; }

void ServiceDesk::run() {
  ctx_ = xmpp_ctx_new(nullptr, nullptr);
  std::chrono::milliseconds pause{0};
  auto nextAttempt = std::chrono::steady_clock::now();
  while (!stopping_) {
    // Release comes before any new attempt, so at most one connection exists. The pause counts
    // from the moment the drop is seen here, not from the last attempt.
    if (conn_ && dropped_) {
      xmpp_conn_release(conn_);
      conn_ = nullptr;
      ready_ = false;
      pause = pause.count() == 0 ? kFirstPause : std::min(pause * 2, kLongestPause);
      nextAttempt = std::chrono::steady_clock::now() + pause;
    }
    if (!conn_ && (retry_.exchange(false) || std::chrono::steady_clock::now() >= nextAttempt)) {
      dropped_ = false;
      conn_ = xmpp_conn_new(ctx_);
      xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_TLS);
      const std::string jid = settings_.user + "@" + settings_.domain + "/desk";
      xmpp_conn_set_jid(conn_, jid.c_str());
      xmpp_conn_set_pass(conn_, settings_.password.c_str());
      // Registered before connecting, so that texts the server hands over right after the presence
      // find a handler. Types are filtered in onMessage.
      xmpp_handler_add(conn_, &ServiceDeskCallbacks::message, nullptr, "message", nullptr, this);
      if (xmpp_connect_client(conn_, settings_.host.c_str(), static_cast<unsigned short>(settings_.clientPort),
                              &ServiceDeskCallbacks::connection, this) != XMPP_EOK) {
        // An attempt that fails at once takes the same path as a lost link, with its growing
        // pause.
        dropped_ = true;
      }
    }
    if (conn_) {
      // Only a completed sign-in resets the pause; connections that open but never sign in keep
      // lengthening it.
      if (ready_) pause = std::chrono::milliseconds{0};
      xmpp_run_once(ctx_, 20);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (conn_) {
    // A connection still signing in finishes first (bounded): libstrophe keeps what its
    // sign-in exchange holds until the server answers it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!ready_ && !dropped_ && std::chrono::steady_clock::now() < deadline) xmpp_run_once(ctx_, 10);
    if (!dropped_) {
      xmpp_disconnect(conn_);
      // The stream's closing is confirmed by the callback setting dropped_; 50 rounds of up to 10
      // ms bound the wait to about half a second.
      for (int i = 0; i < 50 && !dropped_; ++i) xmpp_run_once(ctx_, 10);
    }
    xmpp_conn_release(conn_);
    conn_ = nullptr;
  }
  ready_ = false;
  xmpp_ctx_free(ctx_);
  ctx_ = nullptr;
}

void ServiceDesk::onMessage(xmpp_stanza_t* stanza) {
  const char* type = xmpp_stanza_get_type(stanza);
  const char* from = xmpp_stanza_get_from(stanza);
  // A stanza without a type counts as "normal" in XMPP. Errors are dropped here, so an answer that
  // bounces is not stored as a text.
  if (!from || (type && std::strcmp(type, "chat") != 0 && std::strcmp(type, "normal") != 0)) return;
  Text node{ctx_, xmpp_jid_node(ctx_, from)};
  Text domain{ctx_, xmpp_jid_domain(ctx_, from)};
  if (domain.str() != settings_.domain || !isUserName(node.str())) return;
  Text body{ctx_, xmpp_message_get_body(stanza)};
  if (!body.text || !*body.text || std::strlen(body.text) > kMaxBodyBytes) return;
  const char* id = xmpp_stanza_get_id(stanza);
  // The id is what lets the store recognise a resend. A text whose id is absent or unusable gets a
  // fresh one, so sending it twice stores it twice.
  const std::string messageId = id && plainId(id) ? std::string(id) : randomId();
  const std::string sender = node.str();
  const std::int64_t now = nowMs();
  const auto kept = store_.keep(sender, messageId, body.str(), now);
  if (kept == ServiceDeskStore::Kept::Failed) {
    log("customer-service desk: a text of user " + sender + " was not kept");
    return;
  }
  // A resend ends here without using up an answer turn.
  if (kept == ServiceDeskStore::Kept::AlreadyKept) return;
  // "Received" only for a text the store took; a sender whose share is full hears that this
  // one was not kept. Each answer at most once a day (a full sender's under a turn of its own).
  const bool full = kept == ServiceDeskStore::Kept::SenderFull;
  // User names are digits only, so the key "full 42" can't meet a user's own key "42". The turn is
  // taken before the answer is sent.
  if (!store_.takeAnswerTurn(full ? "full " + sender : sender, now)) return;
  const std::string to = sender + "@" + settings_.domain;
  xmpp_stanza_t* answer = xmpp_message_new(ctx_, "chat", to.c_str(), randomId().c_str());
  xmpp_message_set_body(answer, full ? kFullText : kAnswerText);
  xmpp_stanza_t* ext = xmpp_stanza_new(ctx_);
  xmpp_stanza_set_name(ext, "ext");
  xmpp_stanza_set_ns(ext, "urn:kwl:im");
  xmpp_stanza_t* json = xmpp_stanza_new(ctx_);
  // The name goes into the JSON unescaped, so kAgentName must hold no quote, backslash or control
  // character.
  const std::string extJson = std::string("{\"weichat\":{\"agent\":{\"userNickName\":\"") + kAgentName + "\"}}}";
  xmpp_stanza_set_text(json, extJson.c_str());
  // The 0 passes the child to its parent without a copy, so releasing the answer below frees the
  // whole tree.
  xmpp_stanza_add_child_ex(ext, json, 0);
  xmpp_stanza_add_child_ex(answer, ext, 0);
  xmpp_send(conn_, answer);
  xmpp_stanza_release(answer);
}

}  // namespace chat
