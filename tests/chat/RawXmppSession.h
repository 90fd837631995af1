// A user's own XMPP session (libstrophe: signs in and binds a resource), writing what it likes:
// the hostile peer of the chat tests. Its connection runs on a thread of its own; what it
// receives is kept as stanza texts.
#pragma once

#include <strophe.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kwltest {

class RawXmppSession {
 public:
  RawXmppSession(int port, const std::string& user, const std::string& password, const std::string& resource = "raw") {
    ctx_ = xmpp_ctx_new(nullptr, nullptr);
    conn_ = xmpp_conn_new(ctx_);
    xmpp_conn_set_flags(conn_, XMPP_CONN_FLAG_DISABLE_TLS);
    const std::string jid = user + "@localhost/" + resource;
    xmpp_conn_set_jid(conn_, jid.c_str());
    xmpp_conn_set_pass(conn_, password.c_str());
    xmpp_handler_add(conn_, &RawXmppSession::onStanza, nullptr, nullptr, nullptr, this);
    xmpp_connect_client(conn_, "127.0.0.1", static_cast<unsigned short>(port), &RawXmppSession::onConnection, this);
    thread_ = std::thread([this] {
      while (!stop_) {
        std::vector<std::string> out;
        {
          std::lock_guard lock(mutex_);
          if (online_) out.swap(outbox_);
        }
        for (const auto& text : out) xmpp_send_raw_string(conn_, "%s", text.c_str());
        xmpp_run_once(ctx_, 5);
      }
      xmpp_disconnect(conn_);
      for (int i = 0; i < 20; ++i) xmpp_run_once(ctx_, 5);
    });
  }
  ~RawXmppSession() {
    stop_ = true;
    thread_.join();
    xmpp_conn_release(conn_);
    xmpp_ctx_free(ctx_);
  }
  RawXmppSession(const RawXmppSession&) = delete;
  RawXmppSession& operator=(const RawXmppSession&) = delete;

  bool online() {
    std::lock_guard lock(mutex_);
    return online_;
  }
  // The connection ended (or never opened).
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // Whether it signed in at some point, whatever it is now.
  bool signedInOnce() {
    std::lock_guard lock(mutex_);
    return signedInOnce_;
  }
  // Written once the session is online (at once when it is).
  void send(std::string xml) {
    std::lock_guard lock(mutex_);
    outbox_.push_back(std::move(xml));
  }
  // How many received stanzas hold all of these texts (and not `without`, when given).
  int count(std::initializer_list<std::string> parts, const std::string& without = "") {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& stanza : inbox_) {
      bool all = without.empty() || stanza.find(without) == std::string::npos;
      for (const auto& p : parts) all = all && stanza.find(p) != std::string::npos;
      n += all ? 1 : 0;
    }
    return n;
  }
  bool received(std::initializer_list<std::string> parts) { return count(parts) > 0; }

 private:
  static void onConnection(xmpp_conn_t*, xmpp_conn_event_t event, int, xmpp_stream_error_t*, void* self) {
    auto* raw = static_cast<RawXmppSession*>(self);
    std::lock_guard lock(raw->mutex_);
    raw->online_ = event == XMPP_CONN_CONNECT;
    raw->signedInOnce_ = raw->signedInOnce_ || raw->online_;
    raw->ended_ = !raw->online_;
    if (raw->online_) raw->outbox_.insert(raw->outbox_.begin(), "<presence/>");
  }
  static int onStanza(xmpp_conn_t*, xmpp_stanza_t* stanza, void* self) {
    auto* raw = static_cast<RawXmppSession*>(self);
    char* text = nullptr;
    size_t length = 0;
    if (xmpp_stanza_to_text(stanza, &text, &length) == XMPP_EOK) {
      std::lock_guard lock(raw->mutex_);
      raw->inbox_.emplace_back(text, length);
      xmpp_free(raw->ctx_, text);
    }
    return 1;
  }

  xmpp_ctx_t* ctx_ = nullptr;
  xmpp_conn_t* conn_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool online_ = false;
  bool ended_ = false;
  bool signedInOnce_ = false;
  std::vector<std::string> outbox_, inbox_;
};

}  // namespace kwltest
