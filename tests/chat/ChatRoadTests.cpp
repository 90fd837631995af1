// Two and three users chatting through kwl-server and the Prosody server it runs: the
// credentials from the server, one-to-one texts relayed by the server, offline delivery,
// and a group whose room follows the owner's changes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/foundation/Json.h"

#include "platform/services/XmppImClient.h"
#include "server/chat/ChatOperations.h"
#include "server/core/Database.h"
#include "server/development/DevelopmentCommands.h"
#include "server/xmpp/ChatService.h"
#include "server/xmpp/ProsodyConfig.h"
#include "server/xmpp/ServiceDeskStore.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/chat/RawXmppSession.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using servertest::json;
using servertest::SignedInUser;

namespace {

struct Inbox : ImClientDelegate {
  std::vector<ImMessage> messages;
  void imClientDidReceiveMessages(const std::vector<ImMessage>& m) override {
    messages.insert(messages.end(), m.begin(), m.end());
  }
  int count(const std::string& body) const {
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const ImMessage& m) { return m.body == body; }));
  }
  const ImMessage* find(const std::string& body) const {
    for (const auto& m : messages) {
      if (m.body == body) return &m;
    }
    return nullptr;
  }
};

using RawXmpp = kwltest::RawXmppSession;

// A TCP relay on 127.0.0.1 in front of the messaging server that can hold back what one
// client writes, or what the server writes to it: once armed, the first stanza of that side
// that `marker` picks (and everything after it) waits; the other side flows on. Held bytes
// are dropped when the client's connection ends. One connection at a time, on a thread of
// its own.
class HoldingRelay {
 public:
  explicit HoldingRelay(int upstream) : upstream_(upstream) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 4) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~HoldingRelay() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // Holds, from now on, the first stanza the client writes that `marker` picks (given the text
  // from the stanza's start to the end of what was read) and all that follows it.
  void holdAt(std::function<bool(std::string_view)> marker) {
    std::lock_guard lock(mutex_);
    sides_[0].marker = std::move(marker);
  }
  // The same for what the server writes to the client.
  void holdFromServerAt(std::function<bool(std::string_view)> marker) {
    std::lock_guard lock(mutex_);
    sides_[1].marker = std::move(marker);
  }
  bool holding() {
    std::lock_guard lock(mutex_);
    return sides_[0].holding || sides_[1].holding;
  }

 private:
  static bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // What of one side's bytes (0: the client's, 1: the server's) goes on now; the rest is held
  // once that side's marker was seen.
  std::string pass(int from, const std::string& chunk) {
    std::lock_guard lock(mutex_);
    Side& side = sides_[from];
    if (side.holding) return {};
    if (side.marker) {
      for (std::size_t at = chunk.find('<'); at != std::string::npos; at = chunk.find('<', at + 1)) {
        if (!side.marker(std::string_view(chunk).substr(at))) continue;
        side.holding = true;
        side.marker = nullptr;
        return chunk.substr(0, at);
      }
    }
    return chunk;
  }
  void run() {
    while (!stop_) {
      pollfd accepting{listener_, POLLIN, 0};
      if (poll(&accepting, 1, 20) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = kwltest::connectToLoopback(upstream_);
      char buffer[65536];
      while (!stop_ && server >= 0) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, 20) <= 0) continue;
        if (fds[0].revents) {
          const ssize_t n = recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          const std::string out = pass(0, std::string(buffer, static_cast<std::size_t>(n)));
          if (!writeAll(server, out.data(), out.size())) break;
        }
        if (fds[1].revents) {
          const ssize_t n = recv(server, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          const std::string out = pass(1, std::string(buffer, static_cast<std::size_t>(n)));
          if (!writeAll(client, out.data(), out.size())) break;
        }
      }
      close(client);
      if (server >= 0) close(server);
      std::lock_guard lock(mutex_);
      for (Side& side : sides_) side.holding = false;
    }
  }

  int upstream_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  struct Side {
    std::function<bool(std::string_view)> marker;
    bool holding = false;
  };
  Side sides_[2];
};

// Where an XML stream stands, byte by byte: the depth of the open elements (the stream's own
// is depth 1, and a stream opened again after sign-in starts again there), so that whole
// stanzas can be told apart. The server writes '>' in attribute values escaped.
class StreamDepth {
 public:
  // Takes one byte; true when it ended a stanza (a top-level element of the stream).
  bool feed(char ch) {
    if (!inTag_) {
      if (ch == '<') {
        inTag_ = true;
        name_.clear();
        prev_ = 0;
      }
      return false;
    }
    if (ch != '>') {
      if (name_.size() < 16) name_ += ch;
      prev_ = ch;
      return false;
    }
    inTag_ = false;
    if (name_.rfind("stream:stream", 0) == 0) {
      depth_ = 1;
      return false;
    }
    if (name_.empty() || name_[0] == '?' || name_[0] == '!') return false;
    if (name_[0] == '/') return --depth_ == 1;
    if (prev_ == '/') return depth_ == 1;
    ++depth_;
    return false;
  }
  bool between() const { return !inTag_ && depth_ <= 1; }

 private:
  int depth_ = 0;
  bool inTag_ = false;
  std::string name_;
  char prev_ = 0;
};

// A TCP relay on 127.0.0.1 in front of the messaging server that, once told, refuses a
// client's next entries of one room the way a bounded server does: the entry never reaches
// the server, and the client gets <presence type='error'> from the room with <error
// type='wait'><resource-constraint/>; or fails the client's next archive catch-up: what the
// archive hands over for it is dropped and its answer becomes an internal-server-error.
// Everything else flows on. One connection at a time, on a thread of its own.
class RefusingRelay {
 public:
  explicit RefusingRelay(int upstream) : upstream_(upstream) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 4) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
      port_ = ntohs(a.sin_port);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~RefusingRelay() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // The next `refusals` entries of `room` ("<group>@conference.<domain>") are refused.
  void refuse(const std::string& room, int refusals) {
    std::lock_guard lock(mutex_);
    room_ = room;
    left_ = refusals;
  }
  // The next catch-up's answer is turned into an error, and its archived messages dropped.
  void failNextCatchUp() {
    std::lock_guard lock(mutex_);
    failCatchUp_ = true;
  }
  bool failedCatchUp() const { return failedCatchUp_; }
  // Entries of the room refused, and let through.
  int refused() const { return refused_; }
  int entered() const { return entered_; }

 private:
  static bool writeAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The client's stanza, whole: passed on, or (an entry of the room to refuse) answered here.
  std::string fromClient(const std::string& stanza) {
    std::lock_guard lock(mutex_);
    const bool entry = !room_.empty() && stanza.rfind("<presence", 0) == 0 && stanza.find(room_ + "/") != std::string::npos &&
                       stanza.find("http://jabber.org/protocol/muc") != std::string::npos;
    if (!entry) return stanza;
    if (left_ <= 0) {
      ++entered_;
      return stanza;
    }
    --left_;
    ++refused_;
    const auto to = stanza.find("to=");
    const char quote = to != std::string::npos ? stanza[to + 3] : '"';
    const auto end = to != std::string::npos ? stanza.find(quote, to + 4) : std::string::npos;
    const std::string address = end != std::string::npos ? stanza.substr(to + 4, end - to - 4) : room_;
    toClient_ += "<presence type='error' from='" + address +
                 "'><error type='wait'><resource-constraint xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"
                 "</presence>";
    return {};
  }
  // The server's stanza, whole: passed on, or (while a catch-up is to fail) dropped or turned
  // into an error.
  std::string fromServer(const std::string& stanza) {
    std::lock_guard lock(mutex_);
    if (!failCatchUp_) return stanza;
    if (stanza.rfind("<message", 0) == 0 && stanza.find("queryid=") != std::string::npos &&
        stanza.find("catch-up-") != std::string::npos) {
      return {};
    }
    const auto id = stanza.find(" id=");
    if (stanza.rfind("<iq", 0) != 0 || id == std::string::npos || stanza.compare(id + 5, 9, "catch-up-") != 0) {
      return stanza;
    }
    const auto end = stanza.find(stanza[id + 4], id + 5);
    failCatchUp_ = false;
    failedCatchUp_ = true;
    return "<iq type='error' id='" + stanza.substr(id + 5, end - id - 5) +
           "'><error type='cancel'><internal-server-error xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
  }
  void run() {
    while (!stop_) {
      pollfd accepting{listener_, POLLIN, 0};
      if (poll(&accepting, 1, 20) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int server = kwltest::connectToLoopback(upstream_);
      StreamDepth clientSide, serverSide;
      std::string stanza, serverStanza;
      toClient_.clear();
      char buffer[65536];
      while (!stop_ && server >= 0) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, 20) < 0) break;
        if (fds[0].revents) {
          const ssize_t n = recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          std::string out;
          for (ssize_t i = 0; i < n; ++i) {
            const bool inStanza = !clientSide.between() || !stanza.empty() || buffer[i] == '<';
            const bool ended = clientSide.feed(buffer[i]);
            if (!inStanza) {
              out += buffer[i];
              continue;
            }
            stanza += buffer[i];
            if (ended) {
              out += fromClient(stanza);
              stanza.clear();
            } else if (clientSide.between() && stanza.back() == '>') {
              out += stanza;  // the stream's own opening, or its end
              stanza.clear();
            }
          }
          if (!writeAll(server, out)) break;
        }
        std::string out;
        if (fds[1].revents) {
          const ssize_t n = recv(server, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          for (ssize_t i = 0; i < n; ++i) {
            const bool inStanza = !serverSide.between() || !serverStanza.empty() || buffer[i] == '<';
            const bool ended = serverSide.feed(buffer[i]);
            if (!inStanza) {
              out += buffer[i];
            } else {
              serverStanza += buffer[i];
              if (ended) {
                out += fromServer(serverStanza);
                serverStanza.clear();
              } else if (serverSide.between() && serverStanza.back() == '>') {
                out += serverStanza;
                serverStanza.clear();
              }
            }
            if (serverSide.between() && serverStanza.empty() && !toClient_.empty()) {
              out += toClient_;
              toClient_.clear();
            }
          }
        } else if (serverSide.between() && !toClient_.empty()) {
          out += toClient_;
          toClient_.clear();
        }
        if (!out.empty() && !writeAll(client, out)) break;
      }
      close(client);
      if (server >= 0) close(server);
    }
  }

  int upstream_ = 0;
  std::mutex mutex_;
  std::string room_;
  int left_ = 0;
  bool failCatchUp_ = false;
  std::atomic<bool> failedCatchUp_{false};
  std::atomic<int> refused_{0}, entered_{0};
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string toClient_;
};

// Bytes written to `port` on this machine that its listener has not read yet (the kernel's
// receive queues of its accepted connections).
std::size_t unreadBytesAt(int port) {
  std::size_t total = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues;
      if (!(fields >> slot >> local >> remote >> state >> queues)) continue;
      const auto colon = local.rfind(':');
      const auto split = queues.find(':');
      if (colon == std::string::npos || split == std::string::npos) continue;
      if (std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
      total += std::stoul(queues.substr(split + 1), nullptr, 16);
    }
  }
  return total;
}

std::string nested(int depth) { return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

class ChatRoadTest : public servertest::ServerFixture {
 protected:
  void SetUp() override {
    if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
    options_.startChat = true;
    start();
  }

  struct Person {
    SignedInUser session;
    std::shared_ptr<XmppImClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    std::string imUser, imPassword;
    bool signIn() { return client->login(imUser, imPassword).ok(); }
  };

  // `port`: where the user's client reaches the messaging server (0: straight at it).
  Person person(const std::string& lineNumber, int port = 0) {
    Person p;
    p.session = signInByPhone(lineNumber);
    const auto me = call(p.session, "readMe");
    EXPECT_EQ(me.status, 200) << me.text;
    p.imUser = me.data()["me"].value("easemob_username", "");
    p.imPassword = me.data()["me"].value("easemob_password", "");
    const json config = {{"xmpp", {{"host", "127.0.0.1"}, {"port", port ? port : app().chat()->clientPort()}, {"domain", "localhost"}}}};
    p.client = std::make_shared<XmppImClient>(folder_.path() + "/im-" + lineNumber + ".sqlite", config);
    p.client->addDelegate(p.inbox);
    EXPECT_TRUE(p.client->initialize({"org#app", "", false}).ok());
    return p;
  }

  std::string prosodyLog() const {
    std::ifstream in(folder_.path() + "/data/chat/prosody.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Whether `user` signs in to the messaging server now with `password`, on a connection
  // of its own that first enters `room` (when given) and writes `text` there.
  bool signsIn(const std::string& user, const std::string& password, const std::string& room = "",
               const std::string& text = "") {
    RawXmpp attempt(app().chat()->clientPort(), user, password);
    if (!room.empty()) {
      attempt.send("<presence to='" + room + "/" + user + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
      attempt.send("<message type='groupchat' id='attempt' to='" + room + "'><body>" + text + "</body></message>");
    }
    EXPECT_TRUE(kwltest::pumpUntil([&] { return attempt.online() || attempt.ended(); }, std::chrono::seconds(30)));
    return attempt.signedInOnce();
  }
  void makeRoomAdmin(const Person& p) {
    std::string error;
    ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(options_.dataDir, std::to_string(p.session.id) + "=on",
                                                           &error),
              0)
        << error;
  }
  // Stops the back end and starts it again; with chat, returns once the accounts are
  // brought into line with the bans.
  void restart(bool withChat) {
    const auto lined = [&] {
      const auto lines = logLines();
      return std::count_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("accounts brought into line") != std::string::npos; });
    };
    const auto before = lined();
    stop();
    options_.startChat = withChat;
    start();
    if (withChat) {
      ASSERT_TRUE(kwltest::pumpUntil([&] { return lined() > before; }, std::chrono::seconds(30)));
    }
  }

  std::unique_ptr<RawXmpp> raw(const Person& p) {
    auto r = std::make_unique<RawXmpp>(app().chat()->clientPort(), p.imUser, p.imPassword);
    EXPECT_TRUE(kwltest::pumpUntil([&] { return r->online(); }));
    return r;
  }
  // A new group of `owner` with the others, and its messaging group id.
  std::pair<std::int64_t, std::string> makeGroup(Person& owner, std::vector<Person*> others) {
    json ids = json::array();
    for (Person* p : others) ids.push_back(p->session.id);
    const auto made = call(owner.session, "createConversation", {{"user_ids", ids}, {"name", "Team"}});
    EXPECT_EQ(made.status, 200) << made.text;
    const std::int64_t id = made.data()["conversation"].value("id", std::int64_t{0});
    return {id, "g" + std::to_string(id)};
  }
  // Sends `body` from `p` to the group until each of `readers` got it once (entering a room
  // is not answered to the one who enters); the last send's state.
  ImMessageStatus sendUntilRead(Person& p, const std::string& group, const std::string& body,
                                std::vector<Person*> readers) {
    ImMessageStatus last = ImMessageStatus::Pending;
    const bool read = kwltest::pumpUntil(
        [&] {
          bool all = true;
          for (Person* r : readers) all = all && r->inbox->count(body) > 0;
          if (!all) last = sendToGroup(p, group, body).status;
          return all;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(read) << body << "\n" << prosodyLog();
    return last;
  }

  // Waits (bounded) until `p` got each of the texts "<prefix>0" to "<prefix><n - 1>", then checks
  // that each came once.
  void expectEachOnce(const Person& p, const std::string& prefix, int n) {
    const auto all = [&] {
      for (int i = 0; i < n; ++i) {
        if (p.inbox->count(prefix + std::to_string(i)) == 0) return false;
      }
      return true;
    };
    ASSERT_TRUE(kwltest::pumpUntil(all, std::chrono::seconds(30)));
    for (int i = 0; i < n; ++i) EXPECT_EQ(p.inbox->count(prefix + std::to_string(i)), 1) << prefix << i;
  }

  // Signs `b` out while `a` writes more than a page of texts ("away 0" to "away 59") to the
  // group, signs `b` in again (once `relay`, when given, has let go of the old connection) and
  // checks that `b` got each of them once.
  void awayForMoreThanAPage(Person& a, Person& b, const std::string& group, HoldingRelay* relay = nullptr) {
    ASSERT_TRUE(b.client->logout(ImDeviceTokenUnbinding::Keep).ok());
    for (int i = 0; i < 60; ++i) {
      ASSERT_EQ(sendToGroup(a, group, "away " + std::to_string(i)).status, ImMessageStatus::Succeeded) << i;
    }
    if (relay) {
      ASSERT_TRUE(kwltest::pumpUntil([&] { return !relay->holding(); }, std::chrono::seconds(30)));
    }
    ASSERT_TRUE(b.signIn());
    b.client->joinGroup(group);
    expectEachOnce(b, "away ", 60);
  }

  // How many of `p`'s sends of `body` to the group the room took.
  static int takenByRoom(const Person& p, const std::string& group, const std::string& body) {
    const auto sent = p.client->loadMessages(group, 100);
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const ImMessage& m) {
      return m.body == body && m.status == ImMessageStatus::Succeeded;
    }));
  }

  ImMessage sendToGroup(Person& p, const std::string& group, const std::string& body, json ext = json::object()) {
    ImMessage m;
    m.chatType = ImChatType::GroupChat;
    m.to = group;
    m.body = body;
    m.ext = std::move(ext);
    std::optional<ImMessage> done;
    p.client->sendMessage(m, [&](const ImMessage& sent, const std::optional<foundation::Error>&) { done = sent; });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return done.has_value(); }, std::chrono::seconds(30)));
    return done.value_or(ImMessage{});
  }
};

TEST_F(ChatRoadTest, ATextWaitsForAnOfflineUserArrivesOnceAndTheAnswerComesBack) {
  Person a = person("13800000001"), b = person("13800000002");
  ASSERT_EQ(a.imUser, std::to_string(a.session.id));
  ASSERT_FALSE(a.imPassword.empty());
  // The messaging password is the user's own: another user's reply never carries it.
  const auto seen = call(b.session, "readUser", {{"user_id", a.session.id}});
  EXPECT_EQ(seen.text.find(a.imPassword), std::string::npos);
  EXPECT_FALSE(b.client->login(a.imUser, "guess").ok());
  // The same password in every reply, and kept in clear in no file of the messaging server.
  EXPECT_EQ(call(a.session, "readMe").data()["me"].value("easemob_password", ""), a.imPassword);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path() + "/data/chat")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(a.imPassword), std::string::npos) << entry.path();
  }

  ASSERT_TRUE(a.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  ASSERT_EQ(call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "hello B"}, {"to_user_id", b.session.id}})
                .status,
            200);
  ASSERT_TRUE(b.signIn());
  // Prosody hands stored messages over after the sign-in's roster and presence, which a
  // loaded machine can take a while to reach.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("hello B") == 1; }, std::chrono::seconds(30)));
  const ImMessage* got = b.inbox->find("hello B");
  EXPECT_EQ(got->from, a.imUser);
  EXPECT_EQ(got->conversationId, a.imUser);
  EXPECT_TRUE(got->fromServer);
  EXPECT_EQ(got->ext["from"]["id"], a.session.id);
  EXPECT_EQ(got->ext["to"]["id"], b.session.id);
  EXPECT_EQ(got->ext["show_type"], "text_conversation");
  EXPECT_EQ(got->ext["to"]["is_following"], 0);

  ASSERT_EQ(call(b.session, "sendMessage", {{"type", "one_to_one"}, {"body", "hi A"}, {"to_user_id", a.session.id}})
                .status,
            200);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return a.inbox->count("hi A") == 1; }));
  EXPECT_EQ(a.inbox->find("hi A")->from, b.imUser);
  EXPECT_EQ(b.inbox->count("hello B"), 1);

  // Bad sends are refused with a reason and relay nothing.
  for (const json& body : {json{{"type", "one_to_one"}, {"body", "x"}, {"to_user_id", a.session.id}},
                           json{{"type", "one_to_one"}, {"body", "  "}, {"to_user_id", b.session.id}},
                           json{{"type", "group"}, {"body", "x"}, {"to_user_id", b.session.id}},
                           json{{"type", "one_to_one"}, {"body", "x"}, {"to_user_id", 999999}}}) {
    EXPECT_NE(call(a.session, "sendMessage", body).status, 200) << body.dump();
  }
}

TEST_F(ChatRoadTest, AGroupsRoomFollowsItsOwnersChangesAndOnlyMembersTakePart) {
  Person a = person("13800000011"), b = person("13800000012"), c = person("13800000013"), d = person("13800000014");
  for (Person* p : {&a, &b, &c}) ASSERT_TRUE(p->signIn());
  const auto made = call(a.session, "createConversation", {{"user_ids", {b.session.id, c.session.id}}, {"name", "Team"}});
  ASSERT_EQ(made.status, 200) << made.text;
  const std::int64_t id = made.data()["conversation"]["id"];
  const std::string group = "g" + std::to_string(id);

  const auto listed = call(b.session, "getConversations");
  ASSERT_EQ(listed.data()["conversations"].size(), 1u);
  EXPECT_EQ(listed.data()["conversations"][0]["group_id"], group);
  EXPECT_EQ(listed.data()["conversations"][0]["n_members"], 3);
  EXPECT_EQ(listed.data()["conversations"][0]["owner_user"]["id"], a.session.id);

  // Membership checks, as a table: (who, operation, body, error code; "" for success).
  struct Row {
    Person* who;
    const char* operation;
    json body;
    std::string error;
  };
  const json conv = {{"conversation_id", id}};
  const std::vector<Row> rows = {
      {&d, "readConversation", conv, "not_found"},
      {&d, "getConversationUsers", conv, "not_found"},
      {&d, "getAllConversationUserIds", conv, "not_found"},
      {&d, "leaveConversation", conv, "not_found"},
      {&d, "readConversation", {{"group_id", group}}, "not_found"},
      {&c, "updateConversation", {{"conversation_id", id}, {"name", "Mine"}}, "not_allowed"},
      {&c, "addUsersToConversation", {{"conversation_id", id}, {"user_ids", {d.session.id}}}, "not_allowed"},
      {&c, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", b.session.id}}, "not_allowed"},
      {&c, "deleteConversation", conv, "not_allowed"},
      {&a, "leaveConversation", conv, "bad_parameter"},
      {&a, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", a.session.id}}, "bad_parameter"},
      {&a, "updateConversation", {{"conversation_id", id}, {"name", "   "}}, "bad_parameter"},
      {&b, "getAllConversationUserIds", conv, ""},
      {&b, "readConversation", {{"group_id", group}}, ""},
  };
  for (const Row& row : rows) {
    const auto reply = call(row.who->session, row.operation, row.body);
    EXPECT_EQ(reply.errorCode(), row.error) << row.operation << " " << row.body.dump();
  }

  for (Person* p : {&a, &b, &c}) p->client->joinGroup(group);
  // Entering a room is not answered to the caller; a text that reaches everyone shows all are in.
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    if (b.inbox->count("ping") == 0 || c.inbox->count("ping") == 0) sendToGroup(a, group, "ping");
    return b.inbox->count("ping") > 0 && c.inbox->count("ping") > 0;
  })) << prosodyLog();
  const ImMessage* ping = c.inbox->find("ping");
  EXPECT_EQ(ping->chatType, ImChatType::GroupChat);
  EXPECT_EQ(ping->conversationId, group);
  EXPECT_EQ(ping->from, a.imUser);
  EXPECT_FALSE(ping->fromServer);
  // A non-member cannot enter or write.
  d.client->joinGroup(group);
  ASSERT_TRUE(d.signIn());

  ASSERT_EQ(call(a.session, "updateConversation", {{"conversation_id", id}, {"name", " Crew "}}).status, 200);
  EXPECT_EQ(call(b.session, "readConversation", conv).data()["conversation"]["name"], "Crew");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return c.inbox->count("fetch_group") >= 1; }));
  const ImMessage* fetch = c.inbox->find("fetch_group");
  EXPECT_EQ(fetch->bodyType, ImMessageBodyType::Command);
  EXPECT_EQ(fetch->conversationId, group);
  EXPECT_TRUE(fetch->fromServer);

  ASSERT_EQ(call(a.session, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.session.id}}).status,
            200);
  EXPECT_EQ(call(c.session, "readConversation", conv).errorCode(), "not_found");
  EXPECT_EQ(call(a.session, "readConversation", conv).data()["conversation"]["n_members"], 2);
  // C's texts no longer reach the room, and the room's no longer reach C: a text sent after
  // C's arrives at B while C's never does.
  // Their sends are reported failed: the room refused them.
  EXPECT_EQ(sendToGroup(c, group, "from C after removal").status, ImMessageStatus::Failed);
  EXPECT_EQ(sendToGroup(d, group, "from D").status, ImMessageStatus::Failed);
  sendToGroup(a, group, "after removal");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("after removal") == 1; }));
  EXPECT_EQ(b.inbox->count("from C after removal"), 0);
  EXPECT_EQ(b.inbox->count("from D"), 0);
  EXPECT_EQ(c.inbox->count("after removal"), 0);

  EXPECT_EQ(sendToGroup(a, group, "while it lasts").status, ImMessageStatus::Succeeded);
  ASSERT_EQ(call(a.session, "deleteConversation", conv).status, 200);
  EXPECT_EQ(call(b.session, "readConversation", conv).errorCode(), "not_found");
  EXPECT_EQ(call(b.session, "getConversations").data()["conversations"].size(), 0u);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return sendToGroup(b, group, "after dissolving").status == ImMessageStatus::Failed; }));
}

// A group made while its members are signed in reaches them without any other step: the
// server tells each member, whose client enters the room.
TEST_F(ChatRoadTest, ANewGroupReachesMembersAlreadySignedIn) {
  Person a = person("13800000021"), b = person("13800000022"), c = person("13800000023");
  for (Person* p : {&a, &b, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(a, group, "welcome", {&b, &c}), ImMessageStatus::Succeeded);
  ASSERT_NE(b.inbox->find("welcome"), nullptr);
  EXPECT_EQ(b.inbox->find("welcome")->from, a.imUser);
}

// A room that refuses an entry for now (the server's bound on presences) is entered again after
// a pause, and the member's text written meanwhile waits for the entry instead of being refused
// by a room it is not in; once in, the member gets the room's live texts.
TEST_F(ChatRoadTest, ARoomThatRefusesAnEntryForNowIsEnteredAgainAndTextsWaitForIt) {
  RefusingRelay relay(app().chat()->clientPort());
  Person a = person("13800000197", relay.port()), b = person("13800000198");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(b, {&a});
  ASSERT_TRUE(b.signIn());
  b.client->joinGroup(group);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sendToGroup(b, group, "room ready").status == ImMessageStatus::Succeeded; },
                                 std::chrono::seconds(30)));
  relay.refuse(a.client->groupJid(group), 2);
  ASSERT_TRUE(a.signIn());
  a.client->joinGroup(group);
  const ImMessage sent = sendToGroup(a, group, "written while refused");
  EXPECT_EQ(sent.status, ImMessageStatus::Succeeded) << "refused " << relay.refused() << ", entered " << relay.entered();
  EXPECT_EQ(relay.refused(), 2);
  EXPECT_GE(relay.entered(), 1);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("written while refused") == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(sendToGroup(b, group, "live to a").status, ImMessageStatus::Succeeded);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return a.inbox->count("live to a") == 1; }, std::chrono::seconds(30)));
}

// A member appears under their own user name only: registering another's id as the room
// nickname, or entering under it, is refused, and nothing reaches the group in that name.
TEST_F(ChatRoadTest, AMemberCannotPostAsAnotherUser) {
  Person a = person("13800000031"), b = person("13800000032"), c = person("13800000033"), d = person("13800000034");
  for (Person* p : {&a, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  const std::string room = group + "@conference.localhost";
  auto mallory = raw(b);
  mallory->send("<presence to='" + room + "/" + b.imUser + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return mallory->received({"<presence", "from=\"" + room + "/" + b.imUser}); }));
  mallory->send("<iq type='set' id='reg1' to='" + room +
                "'><query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' type='submit'>"
                "<field var='FORM_TYPE'><value>http://jabber.org/protocol/muc#register</value></field>"
                "<field var='muc#register_roomnick'><value>" + d.imUser + "</value></field></x></query></iq>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return mallory->received({"id=\"reg1\""}); }));
  EXPECT_TRUE(mallory->received({"id=\"reg1\"", "type=\"error\""})) << "registration of another's id refused";
  mallory->send("<presence to='" + room + "/" + d.imUser + "'/>");
  mallory->send("<presence to='" + room + "/" + d.imUser + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
  mallory->send("<message type='groupchat' id='forged-1' to='" + room + "'><body>I am D</body></message>");
  // Written as B after the attempts: what the group sees of B comes in B's name.
  EXPECT_EQ(sendUntilRead(a, group, "marker", {&c}), ImMessageStatus::Succeeded);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return c.inbox->count("I am D") == 1; }));
  EXPECT_EQ(c.inbox->find("I am D")->from, b.imUser) << "in B's own name";
  for (const auto& m : c.inbox->messages) EXPECT_NE(m.from, d.imUser) << m.body;
}

// Writing straight over XMPP passes neither a block nor the server's word: a blocked
// sender's text is dropped, and another user's claims of relation or gift are not kept.
// A user's own connection reaches no other user directly: one-to-one texts go only through
// the server, which checks the block and vouches for the relation it puts in.
TEST_F(ChatRoadTest, DirectWritesAreRefusedSoOnlyTheServersRelayReachesAUser) {
  Person a = person("13800000041"), b = person("13800000042"), c = person("13800000043");
  ASSERT_TRUE(b.signIn());
  ASSERT_EQ(call(b.session, "blockUser", {{"user_id", a.session.id}}).status, 200);
  ASSERT_TRUE(b.client->addUserToBlockList(a.imUser, ImBlockDirection::Incoming).ok());
  EXPECT_EQ(call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "via server"}, {"to_user_id", b.session.id}})
                .errorCode(),
            "not_allowed");
  auto fromA = raw(a);
  fromA->send("<message type='chat' id='d-1' to='" + b.imUser +
              "@localhost'><body>past the block</body><ext xmlns='urn:kwl:im'>{}</ext></message>");
  auto fromC = raw(c);
  const json forged = {{"from", {{"id", c.session.id}, {"title", "C"}}},
                       {"to", {{"id", b.session.id}, {"is_following", 1}, {"is_followed_by", 1}}},
                       {"show_type", "sponsor_conversation"},
                       {"kwl_extra", {{"sponsor_url", "x"}, {"sponsor_count", 9999}}}};
  fromC->send("<message type='chat' id='d-2' to='" + b.imUser + "@localhost'><body>a big gift</body><ext xmlns='urn:kwl:im'>" +
              forged.dump() + "</ext></message>");
  for (const auto& sent : {std::pair<RawXmpp*, std::string>{fromA.get(), "d-1"}, {fromC.get(), "d-2"}}) {
    RawXmpp* peer = sent.first;
    const std::string id = "id=\"" + sent.second + "\"";
    EXPECT_TRUE(kwltest::pumpUntil([&] { return peer->received({id, "not-allowed"}); }))
        << sent.second << " is refused to its sender\n" << prosodyLog();
  }
  // The server's relay from C still carries the relation it checked.
  ASSERT_EQ(call(c.session, "sendMessage", {{"type", "one_to_one"}, {"body", "relayed"}, {"to_user_id", b.session.id}})
                .status,
            200);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("relayed") == 1; }, std::chrono::seconds(30)));
  EXPECT_TRUE(b.inbox->find("relayed")->ext["to"].contains("is_followed_by"));
  EXPECT_EQ(b.inbox->count("past the block"), 0);
  EXPECT_EQ(b.inbox->count("a big gift"), 0);
  EXPECT_TRUE(b.client->loadMessages(a.imUser, 10).empty());
}

// An extension nested deeper or larger than the bound is dropped before it is parsed or kept,
// one to one and in a group, whose room hands it to each member again at each entry.
TEST_F(ChatRoadTest, DeepOrLargeExtensionsAreDroppedAndCrashNobody) {
  Person a = person("13800000051"), b = person("13800000052"), c = person("13800000053");
  for (Person* p : {&a, &b}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(a, group, "ready", {&b}), ImMessageStatus::Succeeded);
  auto hostile = raw(a);
  const auto ext = [](const std::string& json) { return "<ext xmlns='urn:kwl:im'>" + json + "</ext>"; };
  hostile->send("<message type='chat' id='deep-1' to='" + b.imUser + "@localhost'><body>deep</body>" +
                ext(nested(40)) + "</message>");
  hostile->send("<message type='chat' id='deep-2' to='" + b.imUser + "@localhost'><body>very deep</body>" +
                ext(nested(30000)) + "</message>");
  hostile->send("<message type='chat' id='big-1' to='" + b.imUser + "@localhost'><body>big</body>" +
                ext("{\"a\":\"" + std::string(40000, 'x') + "\"}") + "</message>");
  const std::string room = group + "@conference.localhost";
  hostile->send("<presence to='" + room + "/" + a.imUser + "'><x xmlns='http://jabber.org/protocol/muc'>"
                "<history maxstanzas='0'/></x></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"<presence", "from=\"" + room + "/" + a.imUser}); }));
  hostile->send("<message type='groupchat' id='deep-g' to='" + room + "'><body>deep in the group</body>" +
                ext(nested(40)) + "</message>");
  ASSERT_EQ(call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "plain"}, {"to_user_id", b.session.id}})
                .status,
            200);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("plain") == 1; }, std::chrono::seconds(30)));
  // C enters later: the room's history hands the deep text over again.
  ASSERT_TRUE(c.signIn());
  c.client->joinGroup(group);
  EXPECT_EQ(sendUntilRead(a, group, "after", {&b, &c}), ImMessageStatus::Succeeded);
  for (const char* dropped : {"deep", "very deep", "big", "deep in the group"}) {
    EXPECT_EQ(b.inbox->count(dropped), 0) << dropped;
    EXPECT_EQ(c.inbox->count(dropped), 0) << dropped;
  }
  // A may have sent "ready" more than once before B was in: C gets each that the room took.
  const int readyTaken = takenByRoom(a, group, "ready");
  EXPECT_GE(readyTaken, 1);
  EXPECT_EQ(c.inbox->count("ready"), readyTaken) << "the rest of the history arrives";
}

// A member who was away gets every group message since the newest one kept (up to the
// room's bound of 500), and a group chat deleted on this device does not come back.
TEST_F(ChatRoadTest, AnAbsentMemberGetsEverythingAndADeletedChatStaysDeleted) {
  Person a = person("13800000061"), b = person("13800000062");
  for (Person* p : {&a, &b}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  EXPECT_EQ(sendUntilRead(a, group, "before", {&b}), ImMessageStatus::Succeeded);
  // The room's archive hands the newest first, page by page.
  ASSERT_NO_FATAL_FAILURE(awayForMoreThanAPage(a, b, group));
  // A may have sent "before" again while B was entering the room: B got at least the one it
  // read, and none twice.
  EXPECT_GE(b.inbox->count("before"), 1);
  EXPECT_LE(b.inbox->count("before"), takenByRoom(a, group, "before"));

  ASSERT_TRUE(b.client->deleteConversation(group).ok());
  ASSERT_TRUE(b.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  b.inbox->messages.clear();
  ASSERT_TRUE(b.signIn());
  b.client->joinGroup(group);
  EXPECT_EQ(sendUntilRead(a, group, "after deleting", {&b}), ImMessageStatus::Succeeded);
  const auto kept = b.client->loadMessages(group, 100);
  ASSERT_FALSE(kept.empty());
  for (const auto& m : kept) EXPECT_EQ(m.body, "after deleting");
  EXPECT_EQ(b.inbox->count("away 59"), 0);
}

// The texts a room's archive hands over when a member first enters it (no mark kept yet) move
// where catching up starts as they come: signing out before the archive's answer has ended,
// and coming back after more than a page of texts, loses none of them.
TEST_F(ChatRoadTest, TextsOfTheFirstArchivePageMarkWhereCatchingUpStartsAsTheyCome) {
  HoldingRelay relay(app().chat()->clientPort());
  ASSERT_NE(relay.port(), 0);
  Person a = person("13800000065"), b = person("13800000066", relay.port());
  ASSERT_TRUE(a.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  // Said before B ever entered the room: only its archive has them (A's first send waits for
  // A's own entry).
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sendToGroup(a, group, "early 0").status == ImMessageStatus::Succeeded; },
                                 std::chrono::seconds(30)));
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(sendToGroup(a, group, "early " + std::to_string(i)).status, ImMessageStatus::Succeeded) << i;
  }
  // The end of the room archive's answer never reaches B on this connection.
  relay.holdFromServerAt([](std::string_view rest) {
    if (!rest.starts_with("<iq")) return false;
    const auto tag = rest.substr(0, rest.find('>'));
    return tag.find("catch-up-") != std::string_view::npos && tag.find("@conference.") != std::string_view::npos;
  });
  ASSERT_TRUE(b.signIn());
  b.client->joinGroup(group);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("early 2") > 0 && relay.holding(); },
                                 std::chrono::seconds(30)));
  ASSERT_NO_FATAL_FAILURE(awayForMoreThanAPage(a, b, group, &relay));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.inbox->count("early " + std::to_string(i)), 1) << i;
}

// A text the room passes on while the first catch-up with its archive is still unanswered
// marks where catching up starts before it is shown: signing out then, and coming back after
// more than a page of texts, loses none of them.
TEST_F(ChatRoadTest, ATextReceivedBeforeTheRoomsArchiveAnswersStillMarksWhereCatchingUpStarts) {
  HoldingRelay relay(app().chat()->clientPort());
  ASSERT_NE(relay.port(), 0);
  Person a = person("13800000063"), b = person("13800000064", relay.port());
  ASSERT_TRUE(a.signIn());
  ASSERT_TRUE(b.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  // The room's archive never hears B's question on this connection.
  relay.holdAt([](std::string_view rest) {
    if (!rest.starts_with("<iq")) return false;
    const auto stanza = rest.substr(0, rest.find("</iq>"));
    return stanza.find("urn:xmpp:mam") != std::string_view::npos &&
           stanza.find("@conference.") != std::string_view::npos;
  });
  const auto [id, group] = makeGroup(a, {&b});
  ASSERT_TRUE(kwltest::pumpUntil([&] { return relay.holding(); }, std::chrono::seconds(30)));
  sendUntilRead(a, group, "before", {&b});
  EXPECT_TRUE(b.client->archiveMark(group).has_value()) << "kept before the text was shown";
  awayForMoreThanAPage(a, b, group, &relay);
}

// One member's own <delay> stamp neither dates their text for the others nor moves where the
// others catch up: a member away while others wrote gets every text on coming back.
TEST_F(ChatRoadTest, AMembersOwnStampNeitherDatesTheTextNorStallsTheOthersCatchUp) {
  Person a = person("13800000091"), b = person("13800000092"), c = person("13800000093");
  for (Person* p : {&a, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(a, group, "ready", {&c}), ImMessageStatus::Succeeded);
  const std::string room = group + "@conference.localhost";
  auto mallory = raw(b);
  mallory->send("<presence to='" + room + "/" + b.imUser + "'><x xmlns='http://jabber.org/protocol/muc'>"
                "<history maxstanzas='0'/></x></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return mallory->received({"<presence", "from=\"" + room + "/" + b.imUser}); }));
  mallory->send("<message type='groupchat' id='future-1' to='" + room +
                "'><body>from the future</body><delay xmlns='urn:xmpp:delay' stamp='2035-01-01T00:00:00Z'/>"
                "</message>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return c.inbox->count("from the future") == 1; }, std::chrono::seconds(30)));
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_LE(c.inbox->find("from the future")->timestampMs, nowMs) << "dated when it arrived";

  ASSERT_TRUE(c.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(sendToGroup(a, group, "while away " + std::to_string(i)).status, ImMessageStatus::Succeeded) << i;
  }
  ASSERT_TRUE(c.signIn());
  c.client->joinGroup(group);
  const auto allArrived = [&] {
    for (int i = 0; i < 10; ++i) {
      if (c.inbox->count("while away " + std::to_string(i)) == 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(kwltest::pumpUntil(allArrived, std::chrono::seconds(30)));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(c.inbox->count("while away " + std::to_string(i)), 1) << i;
}

// Prosody killed under a running back end is started again, the bridge comes back, and no
// text is answered as sent that was not delivered or kept.
TEST_F(ChatRoadTest, ProsodyKilledComesBackAndNothingIsReportedSentThatWasNot) {
  Person a = person("13800000071"), b = person("13800000072");
  ASSERT_TRUE(b.signIn());
  std::vector<std::string> answeredSent;
  int refused = 0;
  const auto send = [&](const std::string& body) {
    const auto r = call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", body}, {"to_user_id", b.session.id}});
    if (r.status == 200) {
      answeredSent.push_back(body);
    } else {
      EXPECT_EQ(r.status, 503) << r.text;
      ++refused;
    }
    return r.status;
  };
  // Prosody comes back within about a second; on a busy machine the texts may all come after
  // that, so it is killed again until some were sent while it was down.
  int n = 0, kills = 0;
  while (refused == 0 && kills < 5) {
    ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }, std::chrono::seconds(60)));
    const int pid = app().chat()->prosodyPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ++kills;
    // Once the link has seen it go, texts are sent until one is answered sent again.
    kwltest::pumpUntil([&] { return !app().chat()->bridgeReady(); }, std::chrono::seconds(5));
    ASSERT_TRUE(kwltest::pumpUntil([&] { return send("text " + std::to_string(n++)) == 200; }, std::chrono::seconds(60)))
        << prosodyLog();
    // The supervisor counts a start once Prosody answers, so the bridge may be back a moment
    // before the count is.
    EXPECT_TRUE(kwltest::pumpUntil([&] { return app().chat()->restarts() == kills; }, std::chrono::seconds(10)))
        << app().chat()->restarts() << " restarts for " << kills << " kills";
    EXPECT_NE(app().chat()->prosodyPid(), pid);
  }
  EXPECT_GT(refused, 0) << "the texts sent while it was down were refused";
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        for (const auto& body : answeredSent) {
          if (b.inbox->count(body) != 1) return false;
        }
        return true;
      },
      std::chrono::seconds(60)));
}

// kwl-server stopped while owners make groups: every group answered 200 gets its room, at
// the latest once the server is started again on the same data (what the stop could not
// confirm is made when the link opens).
TEST_F(ChatRoadTest, EveryGroupAnsweredBeforeAStopGetsItsRoom) {
  SignedInUser member = signInByPhone("13800000120");
  std::vector<SignedInUser> owners;
  for (int i = 0; i < 4; ++i) owners.push_back(signInByPhone("1380000012" + std::to_string(i + 1)));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  std::mutex mutex;
  std::vector<std::int64_t> answered;
  std::atomic<bool> stopped{false};
  std::vector<std::thread> makers;
  for (const auto& owner : owners) {
    makers.emplace_back([&, owner] {
      while (!stopped) {
        const auto made = call(owner, "createConversation", {{"user_ids", {member.id}}, {"name", "load"}});
        if (made.status != 200) continue;
        std::lock_guard lock(mutex);
        answered.push_back(made.data()["conversation"]["id"]);
      }
    });
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return answered.size() >= 40;
  }, std::chrono::seconds(60)));
  stop();
  stopped = true;
  for (auto& t : makers) t.join();
  start();
  std::vector<std::int64_t> missing;
  const bool all = kwltest::pumpUntil(
      [&] {
        const auto kept = app().chat()->keptRooms();
        const std::set<std::string> rooms(kept.begin(), kept.end());
        missing.clear();
        for (auto id : answered) {
          if (!rooms.count("g" + std::to_string(id))) missing.push_back(id);
        }
        return missing.empty();
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(all) << missing.size() << " of " << answered.size() << " groups have no room, the first g"
                   << missing.front();
}

// The rooms' line-up when the link opens takes only the rooms that differ from what the
// messaging server confirmed, loses none of a large backlog, and texts go before it: a text
// is taken while thousands of rooms still wait.
TEST_F(ChatRoadTest, TextsGoBeforeTheRoomsLineUpWhichTakesOnlyRoomsThatDifferAndLosesNone) {
  Person a = person("13800000131"), b = person("13800000132");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  const auto marks = [&] {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    EXPECT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    return db->queryInteger("SELECT COUNT(*) FROM chat_rooms_in_line");
  };
  ASSERT_TRUE(kwltest::pumpUntil([&] { return marks() == 1; }, std::chrono::seconds(30))) << "the room's mark";

  const std::string databasePath = app().databasePath();
  stop();
  constexpr int kGroups = 20'000;
  {
    std::string error;
    auto db = kwlserver::Database::open(databasePath, &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    kwlserver::Database::Transaction transaction(*db);
    for (int i = 0; i < kGroups; ++i) {
      db->run("INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (?, 'group', 'bulk', 0)",
              {a.session.id});
      db->run("INSERT INTO conversation_members (conversation_id, user_id) VALUES (?, ?)",
              {db->lastInsertId(), a.session.id});
    }
    transaction.commit();
  }
  start();
  const std::string lineUp = "rooms brought into line: " + std::to_string(kGroups) + " of " +
                             std::to_string(kGroups + 1) + " groups differ";
  const auto lineUps = [&] {
    std::string all;
    for (const auto& line : logLines()) {
      if (line.find("rooms brought into line") != std::string::npos) all += line + "\n";
    }
    return all;
  };
  EXPECT_TRUE(kwltest::pumpUntil([&] { return logHas(lineUp); }, std::chrono::seconds(30)))
      << "the group in line is not sent again:\n" << lineUps();
  EXPECT_GT(app().chat()->bridge().roomWorkPending(), std::size_t{10'000}) << "none dropped";

  Person receiver = person("13800000133");
  ASSERT_TRUE(receiver.signIn());
  const auto text =
      call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "first"}, {"to_user_id", receiver.session.id}});
  EXPECT_EQ(text.status, 200) << text.text;
  EXPECT_TRUE(kwltest::pumpUntil([&] { return receiver.inbox->count("first") == 1; }, std::chrono::seconds(10)));
  EXPECT_GT(app().chat()->bridge().roomWorkPending(), std::size_t{1'000}) << "the text went before the rooms";
  EXPECT_TRUE(kwltest::pumpUntil([&] { return marks() > 10; }, std::chrono::seconds(60))) << "the rooms go on";
  EXPECT_FALSE(logHas("was dropped")) << "nothing dropped";
  EXPECT_FALSE(logHas("one more was refused")) << "nothing refused";
}

// One user's big groups and renames do not hold up another user's new group: the room lane
// takes owners in turns, so the victim's room and notices go while the attacker's backlog still
// waits; and renames that tell every member are bounded per user and hour.
TEST_F(ChatRoadTest, OneOwnersBigGroupsAndRenamesDoNotHoldUpAnothersNewGroup) {
  Person attacker = person("13800000191"), victim = person("13800000192"), friendOfVictim = person("13800000193");
  const std::string databasePath = app().databasePath();
  stop();
  constexpr int kMembers = 198;  // with the owner, one short of a full group
  {
    std::string error;
    auto db = kwlserver::Database::open(databasePath, &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    kwlserver::Database::Transaction transaction(*db);
    for (int i = 0; i < kMembers; ++i) {
      db->run("INSERT INTO users (id, username, created_ms) VALUES (?, ?, 0)",
              {std::int64_t{500000 + i}, "crowd" + std::to_string(i)});
    }
    transaction.commit();
  }
  start();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }, std::chrono::seconds(30)));
  auto listening = raw(friendOfVictim);
  json crowd = json::array();
  for (int i = 0; i < kMembers; ++i) crowd.push_back(500000 + i);
  std::vector<std::int64_t> big;
  for (int g = 0; g < 4; ++g) {
    const auto made = call(attacker.session, "createConversation", {{"user_ids", crowd}, {"name", "big"}});
    ASSERT_EQ(made.status, 200) << made.text;
    big.push_back(made.data()["conversation"].value("id", std::int64_t{0}));
  }
  // Renames: each tells all 199 members; the hour's bound is reached after ten of them, and
  // refuses an eleventh and an addition (which would tell every member too).
  const std::int64_t renames = kwlserver::ChatOperations::kMembersToldPerHour / (kMembers + 1);
  for (std::int64_t i = 0; i < renames; ++i) {
    const auto renamed = call(attacker.session, "updateConversation",
                              {{"conversation_id", big[static_cast<std::size_t>(i) % big.size()]},
                               {"name", "rename " + std::to_string(i)}});
    ASSERT_EQ(renamed.status, 200) << i << " " << renamed.text;
  }
  const auto past = call(attacker.session, "updateConversation", {{"conversation_id", big[0]}, {"name", "one more"}});
  EXPECT_EQ(past.status, 429) << past.text;
  EXPECT_EQ(past.errorCode(), "too_many_group_changes");
  const auto adding = call(attacker.session, "addUsersToConversation",
                           {{"conversation_id", big[1]}, {"user_ids", {victim.session.id}}});
  EXPECT_EQ(adding.errorCode(), "too_many_group_changes") << adding.text;
  const std::size_t backlog = app().chat()->bridge().roomWorkPending();
  ASSERT_GE(backlog, big.size());

  const auto [id, group] = makeGroup(victim, {&friendOfVictim});
  const bool told = kwltest::pumpUntil(
      [&] { return listening->received({"fetch_group", "group=\"" + group + "\""}); }, std::chrono::seconds(60));
  const std::size_t stillPending = app().chat()->bridge().roomWorkPending();
  ASSERT_TRUE(told) << prosodyLog();
  // The victim's room and notice came in its own turn: most of the attacker's groups still wait.
  EXPECT_GE(stillPending, big.size() - 1) << "the victim's new group waited behind the attacker's " << backlog
                                          << " rooms of work";
  advanceMs(3'600'000);
  EXPECT_EQ(call(attacker.session, "updateConversation", {{"conversation_id", big[0]}, {"name", "an hour later"}}).status,
            200);
}

// One user's waits on a stalled Prosody are bounded: past two, their texts are refused at
// once (nothing sent), while another user's text still waits its turn.
TEST_F(ChatRoadTest, OneUsersWaitsOnAStalledProsodyAreBoundedAndTheRestRefusedAtOnce) {
  Person a = person("13800000141"), b = person("13800000142"), c = person("13800000143");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const int pid = app().chat()->prosodyPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  constexpr int kTexts = 2 + chat::XmppBridge::kWaitsPerWaiter;
  std::mutex mutex;
  std::vector<std::string> answers;
  std::vector<std::thread> senders;
  for (int i = 0; i < kTexts; ++i) {
    senders.emplace_back([&, i] {
      const auto r = call(a.session, "sendMessage",
                          {{"type", "one_to_one"}, {"body", "t" + std::to_string(i)}, {"to_user_id", b.session.id}});
      std::lock_guard lock(mutex);
      answers.push_back(std::to_string(r.status) + " " + r.errorCode());
    });
  }
  const auto busy = [&] {
    std::lock_guard lock(mutex);
    return std::count(answers.begin(), answers.end(), "503 chat_busy");
  };
  const bool refusedAtOnce = kwltest::pumpUntil([&] { return busy() == kTexts - chat::XmppBridge::kWaitsPerWaiter; });
  std::size_t answeredWhileRefused = 0;
  {
    std::lock_guard lock(mutex);
    answeredWhileRefused = answers.size();
  }
  std::string other;
  std::atomic<bool> otherAnswered{false};
  const std::size_t unreadBefore = unreadBytesAt(app().chat()->clientPort());
  std::thread another([&] {
    other = call(c.session, "sendMessage", {{"type", "one_to_one"}, {"body", "c"}, {"to_user_id", b.session.id}})
                .errorCode();
    otherAnswered = true;
  });
  kwltest::pumpUntil([&] { return unreadBytesAt(app().chat()->clientPort()) > unreadBefore || otherAnswered.load(); });
  kill(pid, SIGCONT);
  for (auto& t : senders) t.join();
  another.join();
  EXPECT_TRUE(refusedAtOnce) << "refused: " << busy();
  EXPECT_EQ(answeredWhileRefused, static_cast<std::size_t>(kTexts - chat::XmppBridge::kWaitsPerWaiter))
      << "the refusals came while the others still waited";
  EXPECT_NE(other, "chat_busy") << "another user's text is not refused for this user's waits";
  EXPECT_EQ(busy(), kTexts - chat::XmppBridge::kWaitsPerWaiter);
}

// Prosody stops answering during a removal: the owner is told it is made (it is, in the
// database) with its room to follow, and once Prosody is back the room holds the database's
// members, so the removed member cannot enter.
TEST_F(ChatRoadTest, ARemovalProsodyDidNotConfirmIsMadeWhenItComesBack) {
  Person a = person("13800000081"), b = person("13800000082"), c = person("13800000083");
  for (Person* p : {&a, &b}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(a, group, "all in", {&b}), ImMessageStatus::Succeeded);

  const int pid = app().chat()->prosodyPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto removal = call(a.session, "removeUserFromConversation", {{"conversation_id", id}, {"user_id", c.session.id}});
  EXPECT_EQ(removal.status, 200) << "a committed removal is answered as made: " << removal.text;
  EXPECT_TRUE(removal.data().is_object() && removal.data().value("room_pending", false)) << removal.text;
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->restarts() == 1 && app().chat()->bridgeReady(); },
                                 std::chrono::seconds(60)));
  EXPECT_EQ(call(c.session, "readConversation", {{"conversation_id", id}}).errorCode(), "not_found");

  // C tries to enter again after each answer of the room, until the room refuses.
  auto hostile = raw(c);
  const std::string room = group + "@conference.localhost";
  const std::string join = "<presence to='" + room + "/" + c.imUser +
                           "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x></presence>";
  int tries = 0;
  const auto answers = [&] {
    return hostile->count({"from=\"" + room, "type=\"error\""}) + hostile->count({"from=\"" + room, "code=\"110\""});
  };
  const bool refused = kwltest::pumpUntil(
      [&] {
        if (hostile->received({"from=\"" + room, "type=\"error\"", "registration-required"})) return true;
        if (answers() >= tries) {
          hostile->send(join);
          ++tries;
        }
        return false;
      },
      std::chrono::seconds(60));
  EXPECT_TRUE(refused) << "C entered the room " << tries << " times\n" << prosodyLog();
}

// What one user's connection sends is held to the bounds: no <delay> of the sender's dates a
// message, a text over 2000 characters is refused by the room, and past the texts a minute
// the room refuses the rest.
TEST_F(ChatRoadTest, ProsodyHoldsEachUsersTextsToTheBounds) {
  Person a = person("13800000091"), b = person("13800000092");
  ASSERT_TRUE(b.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  b.client->joinGroup(group);
  auto hostile = raw(a);
  const std::string room = group + "@conference.localhost";
  hostile->send("<presence to='" + room + "/" + a.imUser + "'><x xmlns='http://jabber.org/protocol/muc'>"
                "<history maxstanzas='0'/></x></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"<presence", "from=\"" + room + "/" + a.imUser}); }));
  const auto groupchat = [&](const std::string& id, const std::string& body, const std::string& extra = "") {
    hostile->send("<message type='groupchat' id='" + id + "' to='" + room + "'><body>" + body + "</body>" + extra +
                  "</message>");
  };
  // Once B is in the room (A sees B's presence there), one text with a stamp of the sender's.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"<presence", "from=\"" + room + "/" + b.imUser}); },
                                 std::chrono::seconds(60)));
  groupchat("t-0", "dated", "<delay xmlns='urn:xmpp:delay' stamp='2035-01-01T00:00:00Z'/>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("dated") > 0; }, std::chrono::seconds(60)));
  const std::int64_t year2030Ms = 1'893'456'000'000;
  EXPECT_LT(b.inbox->find("dated")->timestampMs, year2030Ms) << "the sender's stamp was taken";

  groupchat("long", std::string(2001, 'x'));
  EXPECT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"long\"", "policy-violation"}); }));
  int sent = 0;
  while (!hostile->received({"type=\"error\"", "texts a minute"}) && sent < 400) {
    groupchat("r-" + std::to_string(sent), "r " + std::to_string(sent));
    ++sent;
    kwltest::pumpUntil([&] { return hostile->count({"from=\"" + room, "r-" + std::to_string(sent - 1)}) > 0; });
  }
  EXPECT_LE(sent, chat::kTextsPerMinute + 1) << "refused past the bound";
  groupchat("last", "after the bound");
  EXPECT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"last\"", "texts a minute"}); }));
  EXPECT_EQ(b.inbox->count(std::string(2001, 'x')), 0);
  EXPECT_EQ(b.inbox->count("after the bound"), 0);
}

// A member who writes archive answers into the room (or to another member privately) while
// that member catches up puts nothing into their store: not under another member's name, not
// dated to come first, not past a block. The room takes the forged parts out, and the client
// reads answers only from the room's own address, to a query id nobody can guess.
TEST_F(ChatRoadTest, AMembersForgedArchiveAnswersAreNeverKept) {
  Person a = person("13800000121"), b = person("13800000122"), c = person("13800000123");
  for (Person* p : {&a, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(a, group, "ready", {&c}), ImMessageStatus::Succeeded);
  ASSERT_TRUE(c.client->addUserToBlockList(b.imUser, ImBlockDirection::Incoming).ok());
  const std::string room = group + "@conference.localhost";
  auto mallory = raw(b);
  mallory->send("<presence to='" + room + "/" + b.imUser + "'><x xmlns='http://jabber.org/protocol/muc'>"
                "<history maxstanzas='0'/></x></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return mallory->received({"<presence", "from=\"" + room + "/" + b.imUser}); }));
  ASSERT_TRUE(c.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(sendToGroup(a, group, "away " + std::to_string(i)).status, ImMessageStatus::Succeeded) << i;
  }
  // Each form a member can write: in the room and privately to C's occupant, without a text
  // and under a text, for the query ids a client counting from 1 would use.
  int round = 0;
  const auto forge = [&] {
    for (int q = 1; q <= 8; ++q) {
      const std::string n = std::to_string(round) + "-" + std::to_string(q);
      const std::string answer =
          "<result xmlns='urn:xmpp:mam:2' queryid='catch-up-" + std::to_string(q) + "' id='F" + n +
          "'><forwarded xmlns='urn:xmpp:forward:0'><delay xmlns='urn:xmpp:delay' stamp='2035-01-01T00:00:00Z'/>"
          "<message xmlns='jabber:client' from='" + room + "/" + a.imUser + "' type='groupchat' id='forged-" + n +
          "'><body>forged " + n + "</body><delay xmlns='urn:xmpp:delay' stamp='2035-01-01T00:00:00Z'/></message>"
          "</forwarded></result>";
      mallory->send("<message type='groupchat' to='" + room + "'>" + answer + "</message>");
      mallory->send("<message type='chat' to='" + room + "/" + c.imUser + "'>" + answer + "</message>");
      mallory->send("<message type='groupchat' to='" + room + "'><body>cover " + n + "</body>" + answer + "</message>");
    }
    ++round;
  };
  ASSERT_TRUE(c.signIn());
  c.client->joinGroup(group);
  const auto allArrived = [&] {
    for (int i = 0; i < 60; ++i) {
      if (c.inbox->count("away " + std::to_string(i)) == 0) return false;
    }
    return true;
  };
  // Forged answers go on coming for as long as C catches up.
  EXPECT_TRUE(kwltest::pumpUntil(
      [&] {
        if (mallory->received({"<presence", "from=\"" + room + "/" + c.imUser}) && round < 6) forge();
        return allArrived() && round > 0;
      },
      std::chrono::seconds(60)));
  const std::int64_t year2030Ms = 1'893'456'000'000;
  for (const auto& m : c.client->loadMessages(group, 500)) {
    EXPECT_EQ(m.body.rfind("forged", 0), std::string::npos) << m.body << " from " << m.from;
    EXPECT_LT(m.timestampMs, year2030Ms) << m.body;
    EXPECT_NE(m.from, b.imUser) << "B is blocked: " << m.body;
  }
  for (const auto& m : c.inbox->messages) EXPECT_EQ(m.body.rfind("forged", 0), std::string::npos) << m.body;
}

// Every message a user's connection writes counts toward the bounds, with a text or without:
// a message larger than a text may be is refused, and past the texts a minute the rest is; a
// member's group message without a text reaches nobody's store. An account holds at most a
// few sessions at once.
TEST_F(ChatRoadTest, EveryMessageCountsWithATextOrWithoutAndSessionsAreBounded) {
  Person a = person("13800000131"), b = person("13800000132"), c = person("13800000133");
  for (Person* p : {&b, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  EXPECT_EQ(sendUntilRead(c, group, "ready", {&b}), ImMessageStatus::Succeeded);
  auto hostile = raw(a);
  const std::string room = group + "@conference.localhost";
  hostile->send("<presence to='" + room + "/" + a.imUser + "'><x xmlns='http://jabber.org/protocol/muc'>"
                "<history maxstanzas='0'/></x></presence>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"<presence", "from=\"" + room + "/" + a.imUser}); }));
  const auto bodyless = [&](const std::string& mid, std::size_t bytes) {
    hostile->send("<message type='groupchat' id='" + mid + "' to='" + room + "'><ext xmlns='urn:kwl:im'>{\"p\":\"" +
                  std::string(bytes, 'x') + "\"}</ext></message>");
  };
  bodyless("big", 20 * 1024);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"big\"", "policy-violation"}); }));
  int sent = 0;
  while (!hostile->received({"type=\"error\"", "texts a minute"}) && sent < 400) {
    bodyless("n-" + std::to_string(sent), 2 * 1024);
    ++sent;
    kwltest::pumpUntil([&] { return hostile->count({"from=\"" + room, "n-" + std::to_string(sent - 1)}) > 0; });
  }
  EXPECT_LE(sent, chat::kTextsPerMinute + 1) << "refused past the bound";
  // Written after the flood: once B has it, B has dealt with the whole flood.
  EXPECT_EQ(sendUntilRead(c, group, "after the flood", {&b}), ImMessageStatus::Succeeded);
  for (const auto& m : b.client->loadMessages(group, 500)) EXPECT_NE(m.from, a.imUser) << m.body.size();

  // Nothing of A's is kept in another's contact list: no roster of A's own, no subscription.
  auto other = raw(b);
  hostile->send("<iq type='set' id='roster-1'><query xmlns='jabber:iq:roster'><item jid='" + b.imUser +
                "@localhost'/></query></iq>");
  hostile->send("<presence type='subscribe' to='" + b.imUser + "@localhost'/>");
  hostile->send("<iq type='get' id='after-subscribe' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"after-subscribe\""}); }));
  EXPECT_TRUE(hostile->received({"id=\"roster-1\"", "not-allowed"}));
  other->send("<iq type='get' id='own-roster'><query xmlns='jabber:iq:roster'/></iq>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return other->received({"id=\"own-roster\""}); }));
  EXPECT_FALSE(other->received({"type=\"subscribe\""})) << "the subscription reached B";
  EXPECT_FALSE(other->received({"id=\"own-roster\"", a.imUser + "@localhost"}));

  std::vector<std::unique_ptr<RawXmpp>> more;
  for (int i = 1; i < chat::kSessionsPerAccount; ++i) {
    more.push_back(std::make_unique<RawXmpp>(app().chat()->clientPort(), a.imUser, a.imPassword, "s" + std::to_string(i)));
    ASSERT_TRUE(kwltest::pumpUntil([&] { return more.back()->online(); })) << i;
  }
  RawXmpp beyond(app().chat()->clientPort(), a.imUser, a.imPassword, "beyond");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return beyond.online() || beyond.ended(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(beyond.signedInOnce()) << "one session more than the bound";
  // The same resource again replaces its session rather than adding one.
  RawXmpp again(app().chat()->clientPort(), a.imUser, a.imPassword, "s1");
  EXPECT_TRUE(kwltest::pumpUntil([&] { return again.online(); }, std::chrono::seconds(30)));
}

// A member's connection asks only what the program asks (its archive, a room's archive, a ping
// of the server) and reaches another user only through rooms: any other question (another
// namespace such as the archive's metadata, another user's session, a room's occupant) is
// refused and reaches nobody, a presence straight to another user is dropped, and presences to
// a room carry no status and count toward their own bound a minute.
TEST_F(ChatRoadTest, AMembersQuestionsAndPresencesReachOnlyWhatTheProgramAsks) {
  Person a = person("13800000171"), b = person("13800000172");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  const std::string room = group + "@conference.localhost";
  const auto enter = [&](RawXmpp& r, const std::string& nick) {
    r.send("<presence to='" + room + "/" + nick + "'><x xmlns='http://jabber.org/protocol/muc'>"
           "<history maxstanzas='0'/></x></presence>");
    return kwltest::pumpUntil([&] { return r.received({"<presence", "from=\"" + room + "/" + nick}); },
                              std::chrono::seconds(60));
  };
  auto victim = raw(b);
  ASSERT_TRUE(enter(*victim, b.imUser));
  auto hostile = raw(a);
  ASSERT_TRUE(enter(*hostile, a.imUser));
  const std::string victimSession = b.imUser + "@localhost/raw";

  struct Question {
    const char* id;
    std::string to, payload;
  };
  const std::vector<Question> refused = {
      {"meta-own", "", "<metadata xmlns='urn:xmpp:mam:2'/>"},
      {"meta-room", room, "<metadata xmlns='urn:xmpp:mam:2'/>"},
      {"disco-server", "localhost", "<query xmlns='http://jabber.org/protocol/disco#info'/>"},
      {"version-session", victimSession, "<query xmlns='jabber:iq:version'/>"},
      {"ping-session", victimSession, "<ping xmlns='urn:xmpp:ping'/>"},
      {"ping-occupant", room + "/" + b.imUser, "<ping xmlns='urn:xmpp:ping'/>"},
  };
  const std::vector<Question> answered = {
      {"archive-own", "", "<query xmlns='urn:xmpp:mam:2' queryid='q1'/>"},
      {"archive-room", room, "<query xmlns='urn:xmpp:mam:2' queryid='q2'/>"},
      {"ping-server", "localhost", "<ping xmlns='urn:xmpp:ping'/>"},
  };
  for (const auto* table : {&refused, &answered}) {
    for (const Question& q : *table) {
      const bool set = q.payload.find("queryid") != std::string::npos;
      hostile->send(std::string("<iq type='") + (set ? "set" : "get") + "' id='" + q.id + "'" +
                    (q.to.empty() ? "" : " to='" + q.to + "'") + ">" + q.payload + "</iq>");
    }
  }
  hostile->send("<presence to='" + victimSession + "'><status>direct to the session</status></presence>");
  hostile->send("<presence to='" + b.imUser + "@localhost'><status>direct to the account</status></presence>");
  for (const Question& q : answered) {
    EXPECT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"" + std::string(q.id) + "\"", "type=\"result\""}); }))
        << q.id;
  }
  for (const Question& q : refused) {
    EXPECT_TRUE(kwltest::pumpUntil([&] {
      return hostile->received({"id=\"" + std::string(q.id) + "\"", "type=\"error\"", "service-unavailable"});
    })) << q.id;
  }

  // Presences to the room, each with a status, well past the bound a minute; then a text that
  // reaches B after all of them.
  const int flood = chat::kTextsPerMinute + 10;
  for (int i = 0; i < flood; ++i) {
    hostile->send("<presence to='" + room + "/" + a.imUser + "'><status>busy " + std::to_string(i) +
                  "</status><x xmlns='http://jabber.org/protocol/muc'/></presence>");
  }
  hostile->send("<message type='groupchat' id='after-presences' to='" + room + "'><body>after them</body></message>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return victim->received({"after them"}); }, std::chrono::seconds(60)));
  for (const Question& q : refused) EXPECT_FALSE(victim->received({"id=\"" + std::string(q.id) + "\""})) << q.id;
  EXPECT_FALSE(victim->received({"direct to the"})) << "a directed presence reached B";
  EXPECT_FALSE(victim->received({"busy "})) << "a status reached B";
  const int presences = victim->count({"<presence", "from=\"" + room + "/" + a.imUser});
  EXPECT_LE(presences, chat::kTextsPerMinute) << "presences past the bound reached B";
  EXPECT_GE(presences, chat::kTextsPerMinute / 2) << "presences within the bound were dropped";
}

// A text to the customer-service account reaches the back end's own store, where an operator
// reads it, and the user is answered once that nobody is at the desk; what one user writes
// there is bounded, so the store holds at most its bound of theirs.
TEST_F(ChatRoadTest, CustomerServiceTextsAreKeptByTheBackEndWithinBoundsAndAnsweredOnce) {
  Person a = person("13800000141"), b = person("13800000142");
  for (Person* p : {&a, &b}) ASSERT_TRUE(p->signIn());
  chat::ServiceDesk& desk = app().chat()->serviceDesk();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return desk.ready(); }, std::chrono::seconds(30)));
  const auto toService = [&](Person& p, const std::string& body) {
    ImMessage m;
    m.chatType = ImChatType::Chat;
    m.to = chat::kCustomerServiceUser;
    m.body = body;
    std::optional<ImMessage> done;
    p.client->sendMessage(m, [&](const ImMessage& sent, const std::optional<foundation::Error>&) { done = sent; });
    EXPECT_TRUE(kwltest::pumpUntil([&] { return done.has_value(); }, std::chrono::seconds(30)));
    return done.value_or(ImMessage{}).status;
  };
  EXPECT_EQ(toService(a, "help me"), ImMessageStatus::Succeeded);
  const auto kept = [&](const std::string& body, const std::string& sender) {
    for (const auto& t : desk.store().newest(1000)) {
      if (t.body == body && t.sender == sender) return true;
    }
    return false;
  };
  EXPECT_TRUE(kwltest::pumpUntil([&] { return kept("help me", a.imUser); }, std::chrono::seconds(30)));
  const auto answers = [&](const Person& p) { return p.inbox->count(chat::ServiceDesk::kAnswerText); };
  ASSERT_TRUE(kwltest::pumpUntil([&] { return answers(a) == 1; }, std::chrono::seconds(30)));
  const ImMessage* answer = a.inbox->find(chat::ServiceDesk::kAnswerText);
  EXPECT_EQ(answer->from, chat::kCustomerServiceUser);
  EXPECT_EQ(answer->ext.value("weichat", json::object()).value("agent", json::object()).value("userNickName", ""),
            chat::ServiceDesk::kAgentName);

  // A's own connection writes past the bound; a ping answered after the texts means Prosody
  // passed them all on, so B's text written then reaches the desk after them.
  auto hostile = raw(a);
  for (int i = 0; i < 110; ++i) {
    hostile->send("<message type='chat' id='cs-" + std::to_string(i) + "' to='" + chat::kCustomerServiceUser +
                  "@localhost'><body>more " + std::to_string(i) + "</body></message>");
  }
  hostile->send("<iq type='get' id='after-texts' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"after-texts\""}); }, std::chrono::seconds(60)));
  EXPECT_EQ(toService(b, "from b"), ImMessageStatus::Succeeded);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return kept("from b", b.imUser); }, std::chrono::seconds(30)));
  EXPECT_EQ(desk.store().count(a.imUser), chat::ServiceDeskBounds{}.perSender);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return answers(b) == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(answers(a), 1) << "answered once a day";
}

// The desk says "received" only for a text it kept: a sender whose share is full is told that
// their text was not kept (once a day), never that it was, the next day included.
TEST_F(ChatRoadTest, TheDeskTellsAFullSenderTheirTextWasNotKept) {
  Person a = person("13800000144");
  ASSERT_TRUE(a.signIn());
  chat::ServiceDesk& desk = app().chat()->serviceDesk();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return desk.ready(); }, std::chrono::seconds(30)));
  auto hostile = raw(a);
  int written = 0;
  // Texts to the desk, then a ping: answered after Prosody passed them all on.
  const auto write = [&](int n) {
    for (int i = 0; i < n; ++i, ++written) {
      hostile->send("<message type='chat' id='full-" + std::to_string(written) + "' to='" +
                    chat::kCustomerServiceUser + "@localhost'><body>text " + std::to_string(written) +
                    "</body></message>");
    }
    const std::string ping = "after-" + std::to_string(written);
    hostile->send("<iq type='get' id='" + ping + "' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
    ASSERT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"" + ping + "\""}); },
                                   std::chrono::seconds(60)));
  };
  const int share = chat::ServiceDeskBounds{}.perSender;
  write(share + 1);
  const auto said = [&](const char* text) { return a.inbox->count(text); };
  ASSERT_TRUE(kwltest::pumpUntil([&] { return said(chat::ServiceDesk::kFullText) == 1; }, std::chrono::seconds(30)));
  EXPECT_EQ(said(chat::ServiceDesk::kAnswerText), 1);
  EXPECT_EQ(desk.store().count(a.imUser), share);

  // A day later (the desk forgets whom it answered): one more text, still not kept.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((options_.dataDir + "/chat/service-desk.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, "DELETE FROM answered", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  write(1);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return said(chat::ServiceDesk::kFullText) == 2; }, std::chrono::seconds(30)))
      << "answered: " << said(chat::ServiceDesk::kAnswerText);
  EXPECT_EQ(said(chat::ServiceDesk::kAnswerText), 1) << "told \"received\" for a text it did not keep";
  EXPECT_EQ(desk.store().count(a.imUser), share);
}

// Messages waiting for an absent user are bounded per sender: past the bound, one sender's
// further texts are not kept for them, while another sender's still are.
TEST_F(ChatRoadTest, MessagesWaitingForAnAbsentUserAreBoundedPerSender) {
  Person a = person("13800000161"), b = person("13800000162"), c = person("13800000163");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const int extra = 10;
  for (int i = 0; i < chat::kOfflinePerSender + extra; ++i) {
    ASSERT_EQ(app().chat()->bridge().relayToUser(a.imUser, b.imUser, chat::XmppBridge::Kind::Text,
                                                 "from a " + std::to_string(i), "{}", std::chrono::seconds(10)),
              chat::XmppBridge::Wait::Taken);
  }
  for (int i = 0; i < extra; ++i) {
    ASSERT_EQ(app().chat()->bridge().relayToUser(c.imUser, b.imUser, chat::XmppBridge::Kind::Text,
                                                 "from c " + std::to_string(i), "{}", std::chrono::seconds(10)),
              chat::XmppBridge::Wait::Taken);
  }
  // B's own session says it is here: what waited is handed over.
  auto waiting = raw(b);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return waiting->count({"<body>from c "}) == extra; }, std::chrono::seconds(30)));
  EXPECT_EQ(waiting->count({"<body>from a "}), chat::kOfflinePerSender);
}

// A member who never entered a group's room gets its texts from the room's start (within the
// bound), not its newest page alone; and a connection that comes back after Prosody was killed
// says so, so that what the server told only once meanwhile can be read again.
TEST_F(ChatRoadTest, ARoomNeverEnteredIsReadFromItsStartAndAReconnectionIsTold) {
  struct Reconnections : ImClientDelegate {
    int n = 0;
    void imClientDidReconnect() override { ++n; }
  };
  Person a = person("13800000151"), b = person("13800000152");
  ASSERT_TRUE(a.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b});
  a.client->joinGroup(group);
  // Entering is not answered: A writes once the room takes A's texts.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sendToGroup(a, group, "in").status == ImMessageStatus::Succeeded; },
                                 std::chrono::seconds(30)));
  // Two pages and more (texts a minute are bounded, "in" among them).
  for (int i = 0; i < 110; ++i) {
    ASSERT_EQ(sendToGroup(a, group, "early " + std::to_string(i)).status, ImMessageStatus::Succeeded) << i;
  }
  auto reconnections = std::make_shared<Reconnections>();
  b.client->addDelegate(reconnections);
  ASSERT_TRUE(b.signIn());
  b.client->joinGroup(group);
  expectEachOnce(b, "early ", 110);

  const int pid = app().chat()->prosodyPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return reconnections->n >= 1; }, std::chrono::seconds(60))) << prosodyLog();
}

// Strangers' texts to an absent user, more than the user's archive keeps, push out where the
// user's client left off: a friend's text among them still reaches the user at the next
// sign-in, whatever the offline store kept (the client reads its whole archive then, not only
// the newest page).
TEST_F(ChatRoadTest, AFriendsTextBuriedByStrangersReachesTheUserAtTheNextSignIn) {
  Person v = person("13800000171"), q = person("13800000172");
  ASSERT_TRUE(v.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  chat::XmppBridge& bridge = app().chat()->bridge();
  const auto relay = [&](const std::string& from, const std::string& body) {
    ASSERT_EQ(bridge.relayToUser(from, v.imUser, chat::XmppBridge::Kind::Text, body, "{}", std::chrono::seconds(10)),
              chat::XmppBridge::Wait::Taken)
        << body;
  };
  // A live text: the client keeps where it left off.
  relay(q.imUser, "seen live");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return v.inbox->count("seen live") == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(v.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  // Twenty strangers (within each sender's bound) fill the offline store, then the friend, then
  // more strangers than the newest page: the mark is pushed out of the archive (it keeps the
  // newest kUserStoreItems).
  const auto strangers = [&](int from, int n) {
    for (int i = from; i < from + n; ++i) {
      bridge.sendToUser(std::to_string(900000 + i % 20), v.imUser, chat::XmppBridge::Kind::Text,
                        "stranger " + std::to_string(i), "{}");
    }
  };
  strangers(0, chat::kUserStoreItems);
  bridge.sendToUser(q.imUser, v.imUser, chat::XmppBridge::Kind::Text, "buried", "{}");
  strangers(chat::kUserStoreItems, 100);
  // Prosody stores them at its own pace (tens of seconds here).
  ASSERT_EQ(bridge.flush(std::chrono::seconds(240)), chat::XmppBridge::Wait::Taken);
  ASSERT_TRUE(v.signIn());
  EXPECT_TRUE(kwltest::pumpUntil([&] { return v.inbox->count("buried") == 1; }, std::chrono::seconds(90)))
      << "received " << v.inbox->messages.size() << " texts";
  EXPECT_EQ(v.inbox->count("seen live"), 1);
}

// A catch-up the archive fails (an error, or "wait" past the client's patience) leaves where
// catching up starts as it was: a live text received after it does not move it past what the
// archive never handed over, so the next connection still gets the friend's buried text.
TEST_F(ChatRoadTest, ACatchUpTheArchiveFailedLeavesWhereTheNextConnectionStarts) {
  RefusingRelay relay(app().chat()->clientPort());
  Person v = person("13800000173", relay.port()), q = person("13800000174");
  ASSERT_TRUE(v.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  chat::XmppBridge& bridge = app().chat()->bridge();
  const auto relayed = [&](const std::string& body) {
    return bridge.relayToUser(q.imUser, v.imUser, chat::XmppBridge::Kind::Text, body, "{}", std::chrono::seconds(30));
  };
  ASSERT_EQ(relayed("seen live"), chat::XmppBridge::Wait::Taken);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return v.inbox->count("seen live") == 1; }, std::chrono::seconds(30)));
  ASSERT_TRUE(v.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  // The friend's text, then more of the friend's than the offline store keeps from one sender:
  // it goes from the offline store, and only the archive has it.
  bridge.sendToUser(q.imUser, v.imUser, chat::XmppBridge::Kind::Text, "buried", "{}");
  for (int i = 0; i < chat::kOfflinePerSender; ++i) {
    bridge.sendToUser(q.imUser, v.imUser, chat::XmppBridge::Kind::Text, "after " + std::to_string(i), "{}");
  }
  ASSERT_EQ(bridge.flush(std::chrono::seconds(240)), chat::XmppBridge::Wait::Taken);

  relay.failNextCatchUp();
  ASSERT_TRUE(v.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return relay.failedCatchUp(); }, std::chrono::seconds(60)));
  ASSERT_EQ(relayed("live after the failure"), chat::XmppBridge::Wait::Taken);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return v.inbox->count("live after the failure") == 1; },
                                 std::chrono::seconds(30)));
  EXPECT_EQ(v.inbox->count("buried"), 0) << "the failed catch-up handed it over after all";
  ASSERT_TRUE(v.client->logout(ImDeviceTokenUnbinding::Keep).ok());
  ASSERT_TRUE(v.signIn());
  EXPECT_TRUE(kwltest::pumpUntil([&] { return v.inbox->count("buried") == 1; }, std::chrono::seconds(90)))
      << "received " << v.inbox->messages.size() << " texts";
}

// The server relays the sender's own id (so the receiver keeps one copy of a resend), refuses
// a malformed one, and counts each user's texts a minute.
TEST_F(ChatRoadTest, TheRelayKeepsTheSendersIdAndCountsTexts) {
  Person a = person("13800000101"), b = person("13800000102");
  ASSERT_TRUE(b.signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto text = [&](const std::string& body, std::optional<std::string> messageId = std::nullopt) {
    json params = {{"type", "one_to_one"}, {"body", body}, {"to_user_id", b.session.id}};
    if (messageId) params["message_id"] = *messageId;
    return call(a.session, "sendMessage", params);
  };
  ASSERT_EQ(text("with my id", "1-1700000000000-7").status, 200);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("with my id") == 1; }));
  EXPECT_EQ(b.inbox->find("with my id")->messageId, "1-1700000000000-7");
  for (const char* bad : {"", "has space", "<x/>", "0123456789012345678901234567890123456789012345678901234567890123456789"}) {
    EXPECT_EQ(text("bad id", std::string(bad)).errorCode(), "bad_parameter") << bad;
  }
  int answered = 1;
  while (answered < kwlserver::ChatOperations::kTextsPerMinute) {
    ASSERT_EQ(text("n " + std::to_string(answered)).status, 200) << answered;
    ++answered;
  }
  const auto over = text("one too many");
  EXPECT_EQ(over.status, 429) << over.text;
  EXPECT_EQ(over.errorCode(), "too_many_messages");
  advanceMs(60'000);
  EXPECT_EQ(text("next minute").status, 200);
}

// Prosody alive but not answering: a text waits for it, and meanwhile another user's writing
// calls are answered (the wait holds no lock of the back end). The follow is sent only once
// the text is written to the stalled Prosody, so the server is then surely waiting on it.
TEST_F(ChatRoadTest, AStalledProsodyHoldsUpOnlyTheTextsWaitingForIt) {
  Person a = person("13800000111"), b = person("13800000112"), c = person("13800000113");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const int pid = app().chat()->prosodyPid();
  const int port = app().chat()->clientPort();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const std::size_t unreadBefore = unreadBytesAt(port);
  std::atomic<bool> answered{false};
  int status = 0;
  std::thread waiting([&] {
    status = call(a.session, "sendMessage", {{"type", "one_to_one"}, {"body", "stalled"}, {"to_user_id", b.session.id}})
                 .status;
    answered = true;
  });
  const bool written = kwltest::pumpUntil([&] { return unreadBytesAt(port) > unreadBefore || answered.load(); });
  const bool heldBeforeTheFollow = !answered.load();
  const auto follow = call(c.session, "followUser", {{"user_id", b.session.id}});
  const bool textStillWaiting = !answered.load();
  kill(pid, SIGCONT);
  waiting.join();
  ASSERT_TRUE(written && heldBeforeTheFollow) << "the text never reached the stalled Prosody";
  EXPECT_EQ(follow.status, 200) << follow.text;
  EXPECT_TRUE(textStillWaiting) << "the follow waited for the text";
  EXPECT_TRUE(status == 200 || status == 503) << status;
}

// The pid of the Prosody that the kwl-server process `server` runs (its child), or 0.
int prosodyChildOf(pid_t server) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (parent != server) continue;
    std::ifstream cmd(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmd)), {});
    if (args.find("prosody") != std::string::npos) return std::stoi(name);
  }
  return 0;
}

// SIGTERM while Prosody is stalled and users' texts wait for its word: the texts are answered
// (503) at the stop's start, not when their own wait runs out, and the program ends within
// its bound however Prosody behaves.
TEST(ChatStopTest, TextsWaitingForAStalledProsodyAreAnsweredAtTheStopsStart) {
  if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
  servertest::TempFolder folder;
  const std::string config = folder.path() + "/config.json";
  std::ofstream(config) << R"({"sms_code": "246810"})";
  const int chatPort = kwltest::freeListeningPort();
  ASSERT_GT(chatPort, 0);
  kwltest::KwlServerProcess server(KWL_SERVER_BINARY, folder.path(),
                                   {"--config", config, "--chat-port", std::to_string(chatPort)});
  ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
  const auto wallMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  servertest::ApiClient api(server.origin(), wallMs);
  std::vector<SignedInUser> users;
  for (const char* line : {"13800000181", "13800000182", "13800000183"}) {
    users.push_back(servertest::signInWithFixedCode(api, line, "246810"));
    servertest::RequestOptions o;
    o.sessionKey = users.back().sessionKey;
    ASSERT_EQ(api.post("readMe", json::object(), o).status, 200);
  }
  const auto text = [&](const SignedInUser& from, const std::string& body) {
    servertest::RequestOptions o;
    o.sessionKey = from.sessionKey;
    return api.post("sendMessage", {{"type", "one_to_one"}, {"body", body}, {"to_user_id", users[2].id}}, o).status;
  };
  // Once a text is taken, the link to Prosody is open.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return text(users[0], "ready") == 200; }, std::chrono::seconds(60)));
  const int prosody = prosodyChildOf(server.pid());
  ASSERT_GT(prosody, 0);
  ASSERT_EQ(kill(prosody, SIGSTOP), 0);
  const std::size_t unreadBefore = unreadBytesAt(chatPort);
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<std::pair<int, Clock::time_point>> answers;
  std::vector<std::thread> senders;
  for (int i = 0; i < 2; ++i) {
    senders.emplace_back([&, i] {
      const int status = text(users[static_cast<std::size_t>(i)], "waiting " + std::to_string(i));
      std::lock_guard lock(mutex);
      answers.emplace_back(status, Clock::now());
    });
  }
  // Both texts written to the stalled Prosody: the server waits on it for them.
  const bool written = kwltest::pumpUntil([&] { return unreadBytesAt(chatPort) > unreadBefore; });
  const auto stopAt = Clock::now();
  ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, server.pid(), 0));
  pollfd ended{pidfd, POLLIN, 0};
  const bool endedInTime = pidfd >= 0 && poll(&ended, 1, 30000) > 0;
  const auto endAt = Clock::now();
  if (pidfd >= 0) close(pidfd);
  for (auto& t : senders) t.join();
  kill(prosody, SIGCONT);
  kill(prosody, SIGKILL);
  ASSERT_TRUE(written) << "the texts never reached the stalled Prosody";
  ASSERT_TRUE(endedInTime);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& [status, at] : answers) {
    EXPECT_EQ(status, 503);
    // Their own wait is 5 s: answered long before it runs out.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(at - stopAt).count(), 2500)
        << "a waiting text held the stop";
  }
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(endAt - stopAt).count(), 10000)
      << server.stderrText();
}

}  // namespace

namespace {

// A ban shuts the account out of the chat: its open connection is ended, the password it
// was handed before no longer signs in (nor after a restart), and nothing it writes reaches
// its group.
TEST_F(ChatRoadTest, ABanEndsTheAccountsChatAndItsPasswordStaysRefusedAfterARestart) {
  Person admin = person("13800000091"), a = person("13800000092"), b = person("13800000093"),
         c = person("13800000094");
  makeRoomAdmin(admin);
  for (Person* p : {&a, &c}) ASSERT_TRUE(p->signIn());
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  const auto [id, group] = makeGroup(a, {&b, &c});
  const std::string room = group + "@conference.localhost";
  auto banned = raw(b);
  banned->send("<presence to='" + room + "/" + b.imUser + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
  // Only the back end ends another's sessions: a user asking is refused, and B's text
  // written after the refusal still arrives.
  auto other = raw(c);
  other->send("<iq type='set' id='end-1' to='localhost'><end-sessions xmlns='urn:kwl:admin' user='" + b.imUser +
              "'/></iq>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return other->received({"id=\"end-1\""}); }));
  EXPECT_TRUE(other->received({"id=\"end-1\"", "type=\"error\""}));
  banned->send("<message type='groupchat' id='b-1' to='" + room + "'><body>before the ban</body></message>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return c.inbox->count("before the ban") == 1; }, std::chrono::seconds(30)));

  const auto ban = call(admin.session, "blacklistUser", {{"user_id", b.session.id}});
  ASSERT_EQ(ban.status, 200) << ban.text;
  EXPECT_TRUE(kwltest::pumpUntil([&] { return banned->ended(); })) << "the open connection is ended";
  EXPECT_FALSE(signsIn(b.imUser, b.imPassword, room, "after the ban"));
  EXPECT_EQ(sendUntilRead(a, group, "marker", {&c}), ImMessageStatus::Succeeded);
  EXPECT_EQ(c.inbox->count("after the ban"), 0);

  restart(true);
  EXPECT_FALSE(signsIn(b.imUser, b.imPassword)) << "a restart brings no password back";
  EXPECT_TRUE(signsIn(c.imUser, c.imPassword));
}

// A ban made while Prosody does not answer is answered as made (the password is refused at
// once), and the banned account's open connection ends once Prosody answers again.
TEST_F(ChatRoadTest, ABanMadeWhileProsodyIsStalledIsAnsweredAsMadeAndTakesEffectWhenItAnswers) {
  Person admin = person("13800000151"), b = person("13800000152");
  makeRoomAdmin(admin);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  auto banned = raw(b);
  const int pid = app().chat()->prosodyPid();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const auto ban = call(admin.session, "blacklistUser", {{"user_id", b.session.id}});
  kill(pid, SIGCONT);
  EXPECT_EQ(ban.status, 200) << "a committed ban is answered as made: " << ban.text;
  EXPECT_TRUE(ban.data().is_object() && ban.data().value("chat_pending", false)) << ban.text;
  EXPECT_TRUE(kwltest::pumpUntil([&] { return banned->ended(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(signsIn(b.imUser, b.imPassword));
}

// The chat follows the bans in the database when the back end starts: a ban it never heard
// of (made while it was down) shuts the account out, and a ban lifted in the database lets
// the account in again with its own password.
TEST_F(ChatRoadTest, BansMadeOrLiftedWhileTheChatWasDownTakeEffectWhenItStarts) {
  Person admin = person("13800000095"), b = person("13800000096"), c = person("13800000097");
  makeRoomAdmin(admin);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }));
  ASSERT_EQ(call(admin.session, "blacklistUser", {{"user_id", c.session.id}}).status, 200);
  ASSERT_FALSE(signsIn(c.imUser, c.imPassword));

  restart(false);
  ASSERT_EQ(call(admin.session, "blacklistUser", {{"user_id", b.session.id}}).status, 200);
  {
    std::string error;
    auto db = kwlserver::Database::open(app().databasePath(), &error);
    ASSERT_TRUE(db) << error;
    std::lock_guard lock(db->mutex());
    db->run("DELETE FROM account_bans WHERE user_id = ?", {c.session.id});
  }

  restart(true);
  EXPECT_FALSE(signsIn(b.imUser, b.imPassword));
  EXPECT_TRUE(signsIn(c.imUser, c.imPassword));
  EXPECT_EQ(call(c.session, "readMe").data()["me"].value("easemob_password", ""), c.imPassword);
}

// kwl-server killed (SIGKILL) and started again in the middle of a conversation: every text
// of either side arrives once, none is lost as a repeat of an earlier one's id.
TEST(ChatRestartTest, TextsAcrossAKilledServerArriveOnceEach) {
  if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
  servertest::TempFolder folder;
  const std::string config = folder.path() + "/config.json";
  std::ofstream(config) << R"({"sms_code": "246810"})";
  const int chatPort = kwltest::freeListeningPort();
  ASSERT_GT(chatPort, 0);
  const std::vector<std::string> args = {"--config", config, "--chat-port", std::to_string(chatPort)};
  auto server = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder.path(), args);
  ASSERT_TRUE(server->waitUntilListening()) << server->stderrText();
  const auto wallMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  auto api = std::make_unique<servertest::ApiClient>(server->origin(), wallMs);

  struct Side {
    SignedInUser session;
    std::shared_ptr<XmppImClient> client;
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  };
  const auto side = [&](const std::string& line) {
    Side s;
    s.session = servertest::signInWithFixedCode(*api, line, "246810");
    servertest::RequestOptions o;
    o.sessionKey = s.session.sessionKey;
    const auto me = api->post("readMe", json::object(), o).data()["me"];
    const json cfg = {{"xmpp", {{"host", "127.0.0.1"}, {"port", chatPort}, {"domain", "localhost"}}}};
    s.client = std::make_shared<XmppImClient>(folder.path() + "/im-" + line + ".sqlite", cfg);
    s.client->addDelegate(s.inbox);
    EXPECT_TRUE(s.client->initialize({"org#app", "", false}).ok());
    EXPECT_TRUE(s.client->login(me.value("easemob_username", ""), me.value("easemob_password", "")).ok());
    return s;
  };
  Side a = side("13800000081"), b = side("13800000082");
  const auto send = [&](const Side& from, const Side& to, const std::string& body) {
    servertest::RequestOptions o;
    o.sessionKey = from.session.sessionKey;
    bool sent = false;
    // The messaging server may still be coming back: a refused text is sent again.
    EXPECT_TRUE(kwltest::pumpUntil(
        [&] {
          sent = api->post("sendMessage", {{"type", "one_to_one"}, {"body", body}, {"to_user_id", to.session.id}}, o)
                     .status == 200;
          return sent;
        },
        std::chrono::seconds(60)))
        << body;
  };
  for (int i = 1; i <= 3; ++i) send(a, b, "before " + std::to_string(i));
  send(b, a, "answer before");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("before 3") == 1 && a.inbox->count("answer before") == 1; },
                                 std::chrono::seconds(30)));

  ASSERT_EQ(kill(server->pid(), SIGKILL), 0);
  server.reset();
  server = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder.path(), args);
  ASSERT_TRUE(server->waitUntilListening()) << server->stderrText();
  api = std::make_unique<servertest::ApiClient>(server->origin(), wallMs);

  for (int i = 1; i <= 3; ++i) send(a, b, "after " + std::to_string(i));
  send(b, a, "answer after");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return b.inbox->count("after 3") == 1 && a.inbox->count("answer after") == 1; },
                                 std::chrono::seconds(60)));
  for (const char* body : {"before 1", "before 2", "before 3", "after 1", "after 2", "after 3"}) {
    EXPECT_EQ(b.inbox->count(body), 1) << body;
  }
  EXPECT_EQ(a.inbox->count("answer before"), 1);
  EXPECT_EQ(b.client->loadMessages(std::to_string(a.session.id), 100).size(), 6u);
  EXPECT_EQ(a.client->loadMessages(std::to_string(b.session.id), 100).size(), 2u);
}

// The messaging passwords come again from the key after a restart; a lost key makes new
// ones and drops the records of the old, so nothing signs in with a password no longer
// handed out.
// A port another program took is not passed off as Prosody's: the start fails saying so,
// instead of the back end's links talking to whatever listens there.
TEST(ChatServiceTest, APortAnotherProgramHoldsIsRefusedAtStart) {
  if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
  servertest::TempFolder folder;
  const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(other, 64), 0);
  ASSERT_EQ(getsockname(other, reinterpret_cast<sockaddr*>(&a), &length), 0);
  chat::ChatServiceOptions options;
  options.dataDir = folder.path() + "/chat";
  options.clientPort = ntohs(a.sin_port);
  chat::ChatService service(options);
  std::string error;
  EXPECT_FALSE(service.start(&error));
  EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
  service.stop();
  close(other);
}

// The customer-service store keeps a sender's texts up to its bound, one copy of a resend, the
// newest of all within its total, nothing past its age; and answers a sender once a period.
TEST(ServiceDeskStoreTest, TextsAreBoundedPerSenderInAllAndInAge) {
  servertest::TempFolder folder;
  chat::ServiceDeskBounds bounds;
  bounds.perSender = 3;
  bounds.total = 5;
  chat::ServiceDeskStore store(bounds);
  ASSERT_TRUE(store.open(folder.path() + "/desk.sqlite", nullptr));
  using Kept = chat::ServiceDeskStore::Kept;
  const std::int64_t day = 24LL * 3600 * 1000, t0 = 1'800'000'000'000;
  struct Step {
    const char* sender;
    const char* id;
    std::int64_t atMs;
    Kept kept;
  };
  const Step steps[] = {
      {"1", "a", t0, Kept::Kept},         {"1", "a", t0 + 1, Kept::AlreadyKept}, {"1", "b", t0 + 2, Kept::Kept},
      {"1", "c", t0 + 3, Kept::Kept},     {"1", "d", t0 + 4, Kept::SenderFull},  {"2", "a", t0 + 5, Kept::Kept},
      {"3", "a", t0 + 6, Kept::Kept},     {"4", "a", t0 + 7, Kept::Kept},
  };
  for (const Step& s : steps) EXPECT_EQ(store.keep(s.sender, s.id, "text", s.atMs), s.kept) << s.sender << s.id;
  // The total is 5: the oldest of all (1's first) went first.
  EXPECT_EQ(store.count(), 5);
  EXPECT_EQ(store.count("1"), 2);
  EXPECT_EQ(store.newest(1).front().sender, "4");
  // A month later the old texts are gone, and the sender has room again.
  EXPECT_EQ(store.keep("1", "e", "text", t0 + 31 * day), Kept::Kept);
  EXPECT_EQ(store.count(), 1);
  EXPECT_TRUE(store.takeAnswerTurn("1", t0));
  EXPECT_FALSE(store.takeAnswerTurn("1", t0 + day - 1));
  EXPECT_TRUE(store.takeAnswerTurn("2", t0 + 1));
  EXPECT_TRUE(store.takeAnswerTurn("1", t0 + day + 1));
}

TEST(ChatAccountsTest, PasswordsFollowTheKeyAndRecordsKeepNoPassword) {
  servertest::TempFolder folder;
  const std::string dir = folder.path();
  std::string first;
  {
    chat::ChatAccounts accounts(dir, dir + "/data", "localhost");
    ASSERT_TRUE(accounts.open(nullptr));
    first = accounts.password("42").value_or("");
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(accounts.password("43"), first);
    std::ifstream in(accounts.recordPath("42"));
    const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("stored_key"), std::string::npos);
    EXPECT_EQ(record.find(first), std::string::npos);
  }
  chat::ChatAccounts again(dir, dir + "/data", "localhost");
  ASSERT_TRUE(again.open(nullptr));
  EXPECT_EQ(again.password("42"), first);

  std::filesystem::remove(dir + "/credentials.key");
  chat::ChatAccounts renewed(dir, dir + "/data", "localhost");
  ASSERT_TRUE(renewed.open(nullptr));
  EXPECT_FALSE(std::filesystem::exists(renewed.recordPath("42")));
  EXPECT_NE(renewed.password("42"), first);
  EXPECT_EQ(chat::ChatAccounts::storeEncoded("kwl-server"), "kwl%2dserver");
}

}  // namespace
