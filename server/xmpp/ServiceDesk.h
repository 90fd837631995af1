#pragma once
// The customer-service account's desk in the back end: a link of its own to the messaging
// server, on a thread of its own, signed in as the customer-service account. Every text a
// user writes to that account is taken into the back end's store (ServiceDeskStore.h),
// where an operator reads it, and the user is answered, at most once a day, that nobody is
// at the desk now and the text was kept (only for a text the store took; a user whose texts
// fill their share is told instead, at most once a day, that this one was not kept): a customer-service reply, the body a text and the
// extension {"weichat": {"agent": {"userNickName": "直播小助手"}}}. Only users (numeric
// names of this domain) are heard; anything else, and any message without a text or larger
// than a text may be, is dropped. Messages that waited for the account while the desk was
// away come in when it signs in. The link comes back after a drop, with pauses growing from
// 250 ms to 4 s (at once after retryNow()).
//
// start and stop from one thread at a time; the rest from any thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/xmpp/ServiceDeskStore.h"

struct _xmpp_ctx_t;
struct _xmpp_conn_t;
struct _xmpp_stanza_t;

namespace chat {

struct ServiceDeskSettings {
  std::string host = "127.0.0.1";
  int clientPort = 0;
  std::string domain = "localhost";
  std::string user;      // the customer-service account's local part
  std::string password;
  std::string storePath;  // the SQLite file of the texts
  std::function<void(const std::string&)> log;
};

class ServiceDesk {
 public:
  // What the answer says and who says it.
  static constexpr const char* kAnswerText = "客服现在不在，你的留言已经收到，我们会尽快回复你。";
  // What a user is told, at most once a day, when the desk keeps no more of their texts.
  static constexpr const char* kFullText = "客服现在不在，你的留言已达上限，这条留言没有收到。请等客服回复后再留言。";
  static constexpr const char* kAgentName = "直播小助手";

  explicit ServiceDesk(ServiceDeskSettings settings);
  ~ServiceDesk();
  ServiceDesk(const ServiceDesk&) = delete;
  ServiceDesk& operator=(const ServiceDesk&) = delete;

  // Opens the store; false, with `error`, when it cannot.
  bool open(std::string* error);
  void start();
  void stop();
  // The next attempt to open a lost link is made now.
  void retryNow();
  // The link is open and the desk present.
  bool ready() const;
  ServiceDeskStore& store() { return store_; }

 private:
  void run();
  void onMessage(_xmpp_stanza_t* stanza);
  void log(const std::string& line) const {
    if (settings_.log) settings_.log(line);
  }

  ServiceDeskSettings settings_;
  ServiceDeskStore store_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> retry_{false};
  std::atomic<bool> ready_{false};
  _xmpp_ctx_t* ctx_ = nullptr;
  _xmpp_conn_t* conn_ = nullptr;
  bool dropped_ = false;
  friend struct ServiceDeskCallbacks;
};

}  // namespace chat
