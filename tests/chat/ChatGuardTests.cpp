// The messaging server kwl-server runs, tried as a stranger at the chat port and as a member
// on a raw connection would: what a connection costs before it signs in, how many signed-in
// connections an account holds, which waiting texts a flood can push out, a member's room
// entries past the presence bound, archive queries of many accounts at once, and iq answers to
// other users. Against the real kwl-server and Prosody.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/services/XmppImClient.h"
#include "server/xmpp/ChatService.h"
#include "server/xmpp/ProsodyConfig.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/chat/RawXmppSession.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using servertest::json;
using servertest::SignedInUser;

namespace {

std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string unbase64(const std::string& text) {
  std::string out(3 * (text.size() / 4) + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

std::string hmac(const std::string& key, const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

// A client connection written by hand, from a chosen loopback address: the stranger at the
// chat port, or a member who signs in (SCRAM-SHA-256) and does no more.
class Wire {
 public:
  explicit Wire(int port, const char* from = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      closed_ = true;
    }
  }
  ~Wire() { close(fd_); }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  void write(const std::string& text) {
    if (!closed_ && send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) closed_ = true;
  }
  // Reads until `part` was received after `from`, the server closes, or `limit` passes.
  bool readUntil(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (in_.find(part, from_) == std::string::npos) {
      if (closed_ || std::chrono::steady_clock::now() >= end) return false;
      pump(20);
    }
    return true;
  }
  // Whether the server closed the connection within `limit`.
  bool closedWithin(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < end) pump(20);
    return closed_;
  }
  // Whether the server closed the connection (what it wrote before is read first).
  bool closed() {
    for (std::size_t before = in_.size() + 1; !closed_ && before != in_.size();) {
      before = in_.size();
      pump(0);
    }
    return closed_;
  }
  const std::string& received() const { return in_; }
  // What arrives from now on is searched.
  void mark() { from_ = in_.size(); }

  bool openStream() {
    mark();
    write("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
    return readUntil("</stream:features>");
  }
  // One SCRAM-SHA-256 sign-in on the open stream; on success the stream is opened again, and no
  // resource is bound.
  bool signIn(const std::string& user, const std::string& password) {
    unsigned char random[12];
    RAND_bytes(random, sizeof random);
    const std::string nonce = base64(std::string(reinterpret_cast<char*>(random), sizeof random));
    const std::string first = "n=" + user + ",r=" + nonce;
    mark();
    write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-256'>" + base64("n,," + first) +
          "</auth>");
    if (!readUntil("</challenge>")) return false;
    const std::size_t open = in_.find('>', in_.find("<challenge", from_)) + 1;
    const std::string serverFirst = unbase64(in_.substr(open, in_.find("</challenge>", open) - open));
    std::map<char, std::string> fields;
    for (std::size_t at = 0; at < serverFirst.size();) {
      const std::size_t comma = std::min(serverFirst.find(',', at), serverFirst.size());
      if (comma > at + 1) fields[serverFirst[at]] = serverFirst.substr(at + 2, comma - at - 2);
      at = comma + 1;
    }
    const std::string salt = unbase64(fields['s']);
    unsigned char salted[SHA256_DIGEST_LENGTH];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      std::atoi(fields['i'].c_str()), EVP_sha256(), sizeof salted, salted);
    const std::string clientKey = hmac(std::string(reinterpret_cast<char*>(salted), sizeof salted), "Client Key");
    unsigned char stored[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(clientKey.data()), clientKey.size(), stored);
    const std::string final = "c=biws,r=" + fields['r'];
    std::string proof = hmac(std::string(reinterpret_cast<char*>(stored), sizeof stored),
                             first + "," + serverFirst + "," + final);
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ clientKey[i]);
    mark();
    write("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + base64(final + ",p=" + base64(proof)) +
          "</response>");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (in_.find("<success", from_) == std::string::npos && in_.find("<failure", from_) == std::string::npos) {
      if (closed_ || std::chrono::steady_clock::now() >= end) return false;
      pump(20);
    }
    if (in_.find("<success", from_) == std::string::npos) return false;
    return openStream();
  }

 private:
  void pump(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    if (closed_ || poll(&p, 1, milliseconds) <= 0) return;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    in_.append(buffer, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string in_;
  std::size_t from_ = 0;
};

using RawSession = kwltest::RawXmppSession;

struct Inbox : ImClientDelegate {
  std::mutex mutex;
  std::vector<ImMessage> messages;
  void imClientDidReceiveMessages(const std::vector<ImMessage>& m) override {
    std::lock_guard lock(mutex);
    messages.insert(messages.end(), m.begin(), m.end());
  }
  int count(const std::string& body) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const ImMessage& m) { return m.body == body; }));
  }
};

std::string roomOf(const std::string& group) { return group + "@conference.localhost"; }
std::string entry(const std::string& group, const std::string& nick) {
  return "<presence to='" + roomOf(group) + "/" + nick + "'><x xmlns='http://jabber.org/protocol/muc'>"
         "<history maxstanzas='0'/></x></presence>";
}

class ChatGuardTest : public servertest::ServerFixture {
 protected:
  void SetUp() override {
    if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
    options_.startChat = true;
    start();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return app().chat()->bridgeReady(); }, std::chrono::seconds(30)));
  }

  struct Person {
    SignedInUser session;
    std::string imUser, imPassword;
  };
  Person person(const std::string& lineNumber) {
    Person p;
    p.session = signInByPhone(lineNumber);
    const auto me = call(p.session, "readMe");
    EXPECT_EQ(me.status, 200) << me.text;
    p.imUser = me.data()["me"].value("easemob_username", "");
    p.imPassword = me.data()["me"].value("easemob_password", "");
    return p;
  }
  int port() { return app().chat()->clientPort(); }
  std::unique_ptr<RawSession> raw(const Person& p, const std::string& resource = "raw") {
    auto r = std::make_unique<RawSession>(port(), p.imUser, p.imPassword, resource);
    EXPECT_TRUE(kwltest::pumpUntil([&] { return r->online(); }, std::chrono::seconds(30)));
    return r;
  }
  std::string makeGroup(const Person& owner, const std::vector<const Person*>& others) {
    json ids = json::array();
    for (const Person* p : others) ids.push_back(p->session.id);
    const auto made = call(owner.session, "createConversation", {{"user_ids", ids}, {"name", "Team"}});
    EXPECT_EQ(made.status, 200) << made.text;
    return "g" + std::to_string(made.data()["conversation"].value("id", std::int64_t{0}));
  }
  // Enters the room on `r` and waits until the room answers.
  bool enter(RawSession& r, const std::string& group, const Person& p) {
    r.send(entry(group, p.imUser));
    return kwltest::pumpUntil([&] { return r.received({"<presence", "from=\"" + roomOf(group) + "/" + p.imUser}); },
                              std::chrono::seconds(60));
  }
};

// Before signing in: only SCRAM is offered (a wrong password costs the server a few hashes, not
// a derived key), a connection tries at most twice, one address's burst of new connections is
// cut at its bound while another address signs in, and a connection that never signs in is
// closed within seconds.
TEST_F(ChatGuardTest, AConnectionCostsLittleBeforeItSignsInAndAStrangersBurstIsCut) {
  const Person a = person("13800000301");
  Wire offer(port());
  ASSERT_TRUE(offer.openStream());
  EXPECT_NE(offer.received().find(">SCRAM-SHA-256<"), std::string::npos) << offer.received();
  EXPECT_EQ(offer.received().find(">PLAIN<"), std::string::npos) << "a password in clear, derived by the server";

  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_FALSE(offer.signIn(a.imUser, "wrong")) << attempt;
    EXPECT_NE(offer.received().find("<failure"), std::string::npos) << attempt;
  }
  offer.mark();
  offer.write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-256'>" +
              base64("n,,n=" + a.imUser + ",r=abcdefgh") + "</auth>");
  EXPECT_TRUE(offer.closedWithin(std::chrono::seconds(10))) << "a third attempt on one connection";

  // A stranger's burst from another address: past the bound, connections are closed unread.
  std::vector<std::unique_ptr<Wire>> burst;
  const int tries = 2 * chat::kConnectionsBurst;
  for (int i = 0; i < tries; ++i) {
    burst.push_back(std::make_unique<Wire>(port(), "127.0.0.2"));
    burst.back()->write("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
                        "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
  }
  int served = 0, cut = 0;
  for (auto& w : burst) {
    if (w->readUntil("</stream:features>", std::chrono::seconds(10))) {
      ++served;
    } else if (w->closed()) {
      ++cut;
    }
  }
  EXPECT_GE(cut, tries - chat::kConnectionsBurst - 10) << "served " << served;
  EXPECT_GT(served, 0);
  Wire mine(port());
  ASSERT_TRUE(mine.openStream());
  EXPECT_TRUE(mine.signIn(a.imUser, a.imPassword)) << "another address signs in meanwhile";

  // A stranger's connection that writes stanza after stanza instead of signing in is closed.
  Wire chatty(port(), "127.0.0.4");
  ASSERT_TRUE(chatty.openStream());
  for (int i = 0; i < 20; ++i) chatty.write("<iq type='get' id='c" + std::to_string(i) + "'><ping xmlns='urn:xmpp:ping'/></iq>");
  EXPECT_TRUE(chatty.closedWithin(std::chrono::seconds(10)));

  // A stanza of more elements than a sign-in's, before signing in, is not parsed further: the
  // connection is closed unanswered.
  Wire wide(port(), "127.0.0.5");
  ASSERT_TRUE(wide.openStream());
  std::string children;
  for (int i = 0; i < 100; ++i) children += "<a/>";
  wide.write("<iq type='get' id='wide'><query xmlns='x'>" + children + "</query></iq>");
  EXPECT_TRUE(wide.closedWithin(std::chrono::seconds(5)));
  EXPECT_EQ(wide.received().find("id='wide'"), std::string::npos);
  EXPECT_EQ(wide.received().find("id=\"wide\""), std::string::npos);

  // A connection that opens its stream and never signs in is closed.
  Wire idle(port(), "127.0.0.3");
  ASSERT_TRUE(idle.openStream());
  EXPECT_TRUE(idle.closedWithin(std::chrono::seconds(chat::kSignInSeconds + 20)));
}

// Every signed-in connection counts from sign-in: an account that signs in on more connections
// than its bound, binding no resource, keeps at most the bound open (the oldest make room), and
// those left are closed for binding none; a session that bound its resource stays.
TEST_F(ChatGuardTest, EverySignedInConnectionCountsAndOneThatBindsNoResourceIsClosed) {
  const Person a = person("13800000311");
  auto bound = raw(a, "kwl");
  std::vector<std::unique_ptr<Wire>> held;
  const int tries = chat::kSessionsPerAccount + 3;
  for (int i = 0; i < tries; ++i) {
    held.push_back(std::make_unique<Wire>(port()));
    ASSERT_TRUE(held.back()->openStream()) << i;
    ASSERT_TRUE(held.back()->signIn(a.imUser, a.imPassword)) << i;
  }
  const auto open = [&] {
    return static_cast<int>(std::count_if(held.begin(), held.end(), [](const auto& w) { return !w->closed(); }));
  };
  // With one session bound, the account holds the bound in all (plus the newest sign-in while
  // it may still replace that session's resource).
  EXPECT_TRUE(kwltest::pumpUntil([&] { return open() <= chat::kSessionsPerAccount; }, std::chrono::seconds(10)))
      << open() << " of " << tries << " signed-in connections without a resource held";
  EXPECT_TRUE(kwltest::pumpUntil([&] { return open() == 0; }, std::chrono::seconds(chat::kBindSeconds + 20)))
      << open() << " held with no resource";
  EXPECT_TRUE(bound->online());
  EXPECT_FALSE(bound->ended());
}

// A member's connection is read at its rate once past its burst: a flood of pings (which no
// other bound counts) is answered up to the burst, the rest only as the rate allows, while
// another member's session is answered meanwhile; and a stanza of more elements than any of the
// program's closes the connection that wrote it.
TEST_F(ChatGuardTest, AMembersConnectionIsReadAtItsRateOncePastItsBurst) {
  const Person a = person("13800000371"), b = person("13800000372");
  auto hostile = raw(a);
  auto other = raw(b);
  const int flood = chat::kStanzasBurst + 10 * chat::kStanzasPerSecond;
  std::string all;
  for (int i = 0; i < flood; ++i) all += "<iq type='get' id='p" + std::to_string(i) + "' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>";
  hostile->send(all);
  const auto answered = [&] { return hostile->count({"<iq", "id=\"p", "type=\"result\""}); };
  ASSERT_TRUE(kwltest::pumpUntil([&] { return answered() >= chat::kStanzasBurst - 20; }, std::chrono::seconds(60)));
  EXPECT_FALSE(kwltest::pumpUntil([&] { return answered() == flood; }, std::chrono::seconds(2)))
      << "the whole flood was read at once";
  other->send("<iq type='get' id='other-ping' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
  // A stanza deeper than any of the program's is not parsed further: the connection is closed.
  auto deep = raw(b, "deep");
  deep->send("<iq type='get' id='deep' to='localhost'><ping xmlns='urn:xmpp:ping'>" +
             [] {
               std::string nested;
               for (int i = 0; i < 1000; ++i) nested += "<a>";
               for (int i = 0; i < 1000; ++i) nested += "</a>";
               return nested;
             }() +
             "</ping></iq>");
  EXPECT_TRUE(kwltest::pumpUntil([&] { return deep->ended(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(deep->received({"id=\"deep\""}));
  EXPECT_TRUE(kwltest::pumpUntil([&] { return other->received({"id=\"other-ping\"", "type=\"result\""}); },
                                 std::chrono::seconds(10)));
  EXPECT_TRUE(kwltest::pumpUntil([&] { return answered() == flood; }, std::chrono::seconds(60)));
}

// Texts waiting for an absent user are trimmed per sender, oldest first, and the largest
// sender's make room when the whole is full: strangers' floods, however many, never push out
// a friend's text, and each stranger keeps its newest.
TEST_F(ChatGuardTest, AStrangersFloodOfWaitingTextsPushesOutOnlyItsOwn) {
  const Person b = person("13800000321"), friendOfB = person("13800000322");
  auto& bridge = app().chat()->bridge();
  const auto relay = [&](const std::string& from, const std::string& body) {
    return bridge.relayToUser(from, b.imUser, chat::XmppBridge::Kind::Text, body, "{}", std::chrono::seconds(30), "",
                              from);
  };
  ASSERT_EQ(relay(friendOfB.imUser, "friend before"), chat::XmppBridge::Wait::Taken);
  // Six strangers, each past the bound per sender: more than the whole store holds.
  const int strangers = 6, each = chat::kOfflinePerSender + 20;
  std::vector<std::thread> floods;
  std::atomic<int> refused{0};
  for (int s = 0; s < strangers; ++s) {
    floods.emplace_back([&, s] {
      const std::string stranger = "9" + std::to_string(700 + s);
      for (int i = 0; i < each; ++i) {
        if (relay(stranger, stranger + " flood " + std::to_string(i)) != chat::XmppBridge::Wait::Taken) ++refused;
      }
    });
  }
  for (auto& t : floods) t.join();
  EXPECT_EQ(refused.load(), 0);
  ASSERT_EQ(relay(friendOfB.imUser, "friend after"), chat::XmppBridge::Wait::Taken);

  auto back = raw(b);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return back->received({"<body>friend after"}); }, std::chrono::seconds(60)))
      << "the friend's text after the flood was not kept";
  EXPECT_TRUE(back->received({"<body>friend before"})) << "the flood pushed out the friend's earlier text";
  EXPECT_TRUE(kwltest::pumpUntil([&] { return back->count({"flood "}) >= chat::kUserStoreItems - 2; }));
  EXPECT_LE(back->count({"flood "}), chat::kUserStoreItems - 2);
  for (int s = 0; s < strangers; ++s) {
    const std::string stranger = "9" + std::to_string(700 + s);
    EXPECT_LE(back->count({stranger + " flood "}), chat::kOfflinePerSender) << stranger;
    EXPECT_TRUE(back->received({stranger + " flood " + std::to_string(each - 1) + "<"})) << "newest of " << stranger;
  }
}

// A member of many groups who signs in three times in a minute (a phone on a bad network)
// enters every room each time, however far past the presence bound: every live text reaches
// it. Entering one room again and again does count, and an entry past the bound is refused
// with an error from the room that the client can read.
TEST_F(ChatGuardTest, AMemberOfManyGroupsEntersEveryRoomAtEachSignInAndARefusedEntryIsAnswered) {
  const Person v = person("13800000331");
  const std::vector<Person> owners = {person("13800000332"), person("13800000333"), person("13800000334")};
  const int perOwner = 50;
  std::vector<std::string> groups;
  std::vector<int> ownerOf;
  for (int o = 0; o < static_cast<int>(owners.size()); ++o) {
    for (int i = 0; i < perOwner; ++i) {
      groups.push_back(makeGroup(owners[static_cast<std::size_t>(o)], {&v}));
      ownerOf.push_back(o);
    }
  }
  const auto made = [&] {
    const auto kept = app().chat()->keptRooms();
    return std::all_of(groups.begin(), groups.end(),
                       [&](const std::string& g) { return std::find(kept.begin(), kept.end(), g) != kept.end(); });
  };
  ASSERT_TRUE(kwltest::pumpUntil(made, std::chrono::seconds(120)));
  std::vector<std::unique_ptr<RawSession>> writers;
  for (const Person& o : owners) writers.push_back(raw(o));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    writers[static_cast<std::size_t>(ownerOf[g])]->send(entry(groups[g], owners[static_cast<std::size_t>(ownerOf[g])].imUser));
  }

  const json config = {{"xmpp", {{"host", "127.0.0.1"}, {"port", port()}, {"domain", "localhost"}}}};
  auto client = std::make_shared<XmppImClient>(folder_.path() + "/im-v.sqlite", config);
  auto inbox = std::make_shared<Inbox>();
  client->addDelegate(inbox);
  ASSERT_TRUE(client->initialize({"org#app", "", false}).ok());
  // Each owner's session sees V enter each of its rooms at each sign-in (the room tells its
  // occupants).
  const auto enteredEvery = [&](int times) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      auto& w = *writers[static_cast<std::size_t>(ownerOf[g])];
      if (!kwltest::pumpUntil([&] {
            return w.count({"<presence", "from=\"" + roomOf(groups[g]) + "/" + v.imUser}, "unavailable") >= times;
          }, std::chrono::seconds(60))) {
        ADD_FAILURE() << groups[g] << " not entered at sign-in " << times;
        return false;
      }
    }
    return true;
  };
  for (int signIn = 1; signIn <= 3; ++signIn) {
    if (signIn > 1) {
      ASSERT_TRUE(client->logout(ImDeviceTokenUnbinding::Keep).ok());
    }
    ASSERT_TRUE(client->login(v.imUser, v.imPassword).ok()) << signIn;
    for (const auto& g : groups) client->joinGroup(g);
    ASSERT_TRUE(enteredEvery(signIn));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    writers[static_cast<std::size_t>(ownerOf[g])]->send("<message type='groupchat' id='live-" + groups[g] + "' to='" +
                                                        roomOf(groups[g]) + "'><body>live in " + groups[g] +
                                                        "</body></message>");
  }
  for (const auto& g : groups) {
    EXPECT_TRUE(kwltest::pumpUntil([&] { return inbox->count("live in " + g) == 1; }, std::chrono::seconds(60))) << g;
  }

  // One room entered over and over: past the bound, the room's refusal comes back.
  auto again = raw(owners[0], "again");
  const std::string& room = groups.front();
  for (int i = 0; i < chat::kTextsPerMinute + 10; ++i) again->send(entry(room, owners[0].imUser));
  EXPECT_TRUE(kwltest::pumpUntil(
      [&] {
        return again->received({"<presence", "type=\"error\"", "from=\"" + roomOf(room) + "/" + owners[0].imUser,
                                "type=\"wait\"", "<resource-constraint"});
      },
      std::chrono::seconds(60)));
}

// Archive queries of ten accounts at once hold the server no longer than one account's: they
// share one budget, so together they are answered about as often as one alone, the rest told
// to wait.
TEST_F(ChatGuardTest, TenAccountsArchiveQueriesShareOneBudget) {
  const Person owner = person("13800000341");
  std::vector<Person> askers;
  for (int i = 0; i < 10; ++i) askers.push_back(person("1380000035" + std::to_string(i)));
  std::vector<const Person*> members;
  for (const auto& p : askers) members.push_back(&p);
  const std::string group = makeGroup(owner, members);
  ASSERT_EQ(app().chat()->bridge().flush(std::chrono::seconds(60)), chat::XmppBridge::Wait::Taken);
  // A room archive of long texts, so that each page costs the server something.
  auto writer = raw(owner);
  ASSERT_TRUE(enter(*writer, group, owner));
  const int texts = 100;
  for (int i = 0; i < texts; ++i) {
    writer->send("<message type='groupchat' id='fill-" + std::to_string(i) + "' to='" + roomOf(group) + "'><body>" +
                 std::to_string(i) + std::string(1900, 'x') + "</body></message>");
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return writer->count({"<message", "fill-"}) == texts; }, std::chrono::seconds(90)));

  const int queries = 20;
  // Each asker's queries, all written at once; how many were answered with a page.
  const auto ask = [&](std::vector<std::unique_ptr<RawSession>>& sessions, const std::string& tag) {
    for (std::size_t s = 0; s < sessions.size(); ++s) {
      for (int q = 0; q < queries; ++q) {
        const std::string id = tag + "-" + std::to_string(s) + "-" + std::to_string(q);
        sessions[s]->send("<iq type='set' id='" + id + "' to='" + roomOf(group) +
                          "'><query xmlns='urn:xmpp:mam:2' queryid='" + id + "'/></iq>");
      }
    }
    int answered = 0;
    for (auto& s : sessions) {
      EXPECT_TRUE(kwltest::pumpUntil([&] { return s->count({"<iq", "id=\"" + tag + "-"}) == queries; },
                                     std::chrono::seconds(60)));
      answered += s->count({"<iq", "id=\"" + tag + "-", "type=\"result\""});
    }
    return answered;
  };
  std::vector<std::unique_ptr<RawSession>> one;
  one.push_back(raw(askers[0], "one"));
  ASSERT_TRUE(enter(*one.back(), group, askers[0]));
  std::vector<std::unique_ptr<RawSession>> ten;
  for (std::size_t i = 1; i < askers.size(); ++i) {
    ten.push_back(raw(askers[i], "ten"));
    ASSERT_TRUE(enter(*ten.back(), group, askers[i]));
  }
  ten.push_back(raw(owner, "ten"));
  ASSERT_TRUE(enter(*ten.back(), group, owner));
  const int alone = ask(one, "alone");
  const int together = ask(ten, "together");
  EXPECT_GT(alone, 0);
  EXPECT_LE(together, 3 * alone + 10) << "ten accounts were answered " << together << " pages, one alone " << alone;
}

// A user's iq answers reach only who may ask users something (the server, a room, their own
// account): a result or error written to another user's session is dropped. A text to a room's
// member (the room's occupant, not the room) is refused: it would reach the member past the
// server that relays texts between users.
TEST_F(ChatGuardTest, AUsersIqAnswersAndPrivateTextsThroughARoomReachNoOtherUser) {
  const Person a = person("13800000361"), b = person("13800000362");
  const std::string group = makeGroup(a, {&b});
  ASSERT_EQ(app().chat()->bridge().flush(std::chrono::seconds(60)), chat::XmppBridge::Wait::Taken);
  auto hostile = raw(a);
  auto victim = raw(b);
  ASSERT_TRUE(enter(*victim, group, b));
  ASSERT_TRUE(enter(*hostile, group, a));
  const std::string session = b.imUser + "@localhost/raw";
  for (int i = 0; i < 5; ++i) {
    hostile->send("<iq type='result' id='answer-" + std::to_string(i) + "' to='" + session + "'><query xmlns='x'>" +
                  std::string(1000, 'y') + "</query></iq>");
    hostile->send("<iq type='error' id='failure-" + std::to_string(i) + "' to='" + session +
                  "'><error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                  "</error></iq>");
  }
  for (const char* kind : {"chat", "normal", "headline"}) {
    hostile->send(std::string("<message type='") + kind + "' id='private-" + kind + "' to='" + roomOf(group) + "/" +
                  b.imUser + "'><body>private text</body></message>");
  }
  hostile->send("<message type='groupchat' id='after' to='" + roomOf(group) + "'><body>after the answers</body></message>");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return victim->received({"after the answers"}); }, std::chrono::seconds(60)));
  EXPECT_FALSE(victim->received({"answer-"})) << "an iq result reached another user";
  EXPECT_FALSE(victim->received({"failure-"})) << "an iq error reached another user";
  EXPECT_EQ(victim->count({"private text"}), 0) << "a text to a room's member reached them";
  EXPECT_EQ(hostile->count({"id=\"private-", "type=\"error\""}), 3) << "a text to a room's member was not refused";
  // The user's own answers to the server still go: its ping answered.
  hostile->send("<iq type='get' id='own-ping' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
  EXPECT_TRUE(kwltest::pumpUntil([&] { return hostile->received({"id=\"own-ping\"", "type=\"result\""}); }));
}

}  // namespace
