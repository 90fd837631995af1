// A user's ping and sign-in time on the messaging server kwl-server runs (Prosody on loopback)
// while it is attacked from raw connections, each attack for a few seconds:
// - quiet: nobody attacks (the reference);
// - wrong passwords: 8 connections from 4 other loopback addresses sign in with a wrong
//   password again and again (PLAIN where the server offers it, else SCRAM with a made-up
//   proof), opening a new connection whenever one is closed;
// - held connections: 8 addresses open connections as fast as they are let and hold them
//   without signing in, while one member signs in on new connections and binds no resource;
// - archive queries: ten accounts, each with an archive of 100 texts of 1,900 characters, ask
//   it 40 pages at once, again as soon as all are answered.
// The victim (its own account, on 127.0.0.1) pings the server every 50 ms on its session
// (an unanswered ping counts as 10 s) and, every 250 ms, signs in on a new connection (stream,
// SCRAM, resource bound; the sign-ins go round 60 accounts). Printed per attack: ping and sign-in median, 99th percentile and
// largest, how often a sign-in failed, and what the attackers got (attempts, connections held
// at the end, pages answered and refused).
// Goals: ping p99 under 100 ms and every sign-in under 1 s in each attack.
// Run by hand; a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF) for figures:
//   build-rel/bench/chat_guard_bench/chat_guard_bench [seconds per attack=10]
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "server/app/ServerApp.h"
#include "server/xmpp/ChatService.h"
#include "server/xmpp/ProsodyConfig.h"

namespace {

using bench::Clock;
using bench::msSince;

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

// A client connection written by hand, from a chosen loopback address.
class Wire {
 public:
  explicit Wire(int port, const std::string& from = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      closed_ = true;
    }
  }
  ~Wire() {
    if (fd_ >= 0) close(fd_);
  }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  void write(const std::string& text) {
    if (!closed_ && send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) closed_ = true;
  }
  // Reads until one of `parts` arrived after the mark; the part's place, or npos when the
  // connection closed or `limit` passed.
  std::size_t readUntil(std::initializer_list<const char*> parts, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    for (;;) {
      for (const char* p : parts) {
        const std::size_t at = in_.find(p, from_);
        if (at != std::string::npos) return at;
      }
      if (closed_ || Clock::now() >= end) return std::string::npos;
      pump(20);
    }
  }
  // Whether the server closed the connection (what it wrote before is read first).
  bool closed() {
    for (std::size_t before = in_.size() + 1; !closed_ && before != in_.size();) {
      before = in_.size();
      pump(0);
    }
    return closed_;
  }
  void mark() { from_ = in_.size(); }
  // Drops what was read before the mark.
  void forget() {
    in_.erase(0, from_);
    from_ = 0;
  }
  int count(const std::string& part) const {
    int n = 0;
    for (std::size_t at = in_.find(part, from_); at != std::string::npos; at = in_.find(part, at + 1)) ++n;
    return n;
  }

  bool openStream() {
    mark();
    write("<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>");
    return readUntil({"</stream:features>"}) != std::string::npos;
  }
  // A SCRAM-SHA-256 sign-in; with `right` false, a wrong proof is sent without deriving the
  // key (what a stranger guessing does). On success the stream is opened again.
  bool signIn(const std::string& user, const std::string& password, bool right = true) {
    unsigned char random[12];
    RAND_bytes(random, sizeof random);
    const std::string first = "n=" + user + ",r=" + base64(std::string(reinterpret_cast<char*>(random), sizeof random));
    mark();
    write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='SCRAM-SHA-256'>" + base64("n,," + first) +
          "</auth>");
    const std::size_t at = readUntil({"</challenge>", "<failure"});
    if (at == std::string::npos || in_.compare(at, 8, "<failure") == 0) return false;
    const std::size_t open = in_.find('>', in_.find("<challenge", from_)) + 1;
    const std::string serverFirst = unbase64(in_.substr(open, in_.find("</challenge>", open) - open));
    std::map<char, std::string> fields;
    for (std::size_t i = 0; i < serverFirst.size();) {
      const std::size_t comma = std::min(serverFirst.find(',', i), serverFirst.size());
      if (comma > i + 1) fields[serverFirst[i]] = serverFirst.substr(i + 2, comma - i - 2);
      i = comma + 1;
    }
    const std::string final = "c=biws,r=" + fields['r'];
    std::string proof(32, 'x');
    if (right) {
      const std::string salt = unbase64(fields['s']);
      unsigned char salted[SHA256_DIGEST_LENGTH];
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                        std::atoi(fields['i'].c_str()), EVP_sha256(), sizeof salted, salted);
      const std::string clientKey = hmac(std::string(reinterpret_cast<char*>(salted), sizeof salted), "Client Key");
      unsigned char stored[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(clientKey.data()), clientKey.size(), stored);
      proof = hmac(std::string(reinterpret_cast<char*>(stored), sizeof stored), first + "," + serverFirst + "," + final);
      for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ clientKey[i]);
    }
    mark();
    write("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + base64(final + ",p=" + base64(proof)) +
          "</response>");
    const std::size_t end = readUntil({"<success", "<failure"});
    if (end == std::string::npos || in_.compare(end, 8, "<success") != 0) return false;
    return openStream();
  }
  // A PLAIN sign-in with a wrong password, where the server offers it (it derives the key).
  bool offersPlain() const { return in_.find(">PLAIN<") != std::string::npos; }
  void plainSignIn(const std::string& user) {
    mark();
    write("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" + base64(std::string(1, '\0') + user +
                                                                                     std::string(1, '\0') + "wrong") +
          "</auth>");
    readUntil({"<failure", "<success"});
  }
  bool bindResource(const std::string& resource) {
    mark();
    write("<iq type='set' id='bind'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" + resource +
          "</resource></bind></iq>");
    if (readUntil({"id=\"bind\"", "id='bind'"}) == std::string::npos) return false;
    return in_.find("type='result'", from_) != std::string::npos || in_.find("type=\"result\"", from_) != std::string::npos;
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

std::string attackerAddress(int i) { return "127.0.0." + std::to_string(2 + i); }

struct Victim {
  int port = 0;
  chat::ChatCredentials pinger;
  // Sign-ins go round these accounts (each account signs in at most 10 times a minute).
  std::vector<chat::ChatCredentials> signers;
  std::mutex mutex;
  std::vector<double> pings, signIns;
  int failedSignIns = 0;

  void run(const std::atomic<bool>& stop) {
    Wire session(port);
    if (!session.openStream() || !session.signIn(pinger.username, pinger.password) || !session.bindResource("ping")) {
      std::fprintf(stderr, "chat_guard_bench: the victim does not sign in\n");
      return;
    }
    std::thread signing([&] {
      for (std::size_t n = 0; !stop; ++n) {
        const chat::ChatCredentials& signer = signers[n % signers.size()];
        const auto start = Clock::now();
        Wire w(port);
        const bool ok = w.openStream() && w.signIn(signer.username, signer.password) && w.bindResource("probe");
        {
          std::lock_guard lock(mutex);
          if (ok) {
            signIns.push_back(msSince(start));
          } else {
            ++failedSignIns;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    for (int n = 0; !stop; ++n) {
      const std::string id = "ping-" + std::to_string(n);
      session.mark();
      session.forget();
      const auto start = Clock::now();
      session.write("<iq type='get' id='" + id + "' to='localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
      const bool answered =
          session.readUntil({("id=\"" + id + "\"").c_str(), ("id='" + id + "'").c_str()}, std::chrono::seconds(10)) !=
          std::string::npos;
      {
        std::lock_guard lock(mutex);
        pings.push_back(answered ? msSince(start) : 10000.0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    signing.join();
  }
};

struct Counts {
  std::atomic<long> attempts{0}, refused{0}, held{0}, answered{0}, waited{0};
};

void wrongPasswords(int port, const std::string& user, int i, const std::atomic<bool>& stop, Counts& c) {
  while (!stop) {
    Wire w(port, attackerAddress(i % 4));
    if (!w.openStream()) {
      ++c.refused;
      continue;
    }
    const bool plain = w.offersPlain();
    while (!stop && !w.closed()) {
      ++c.attempts;
      if (plain) {
        w.plainSignIn(user);
      } else if (w.signIn(user, "wrong", false)) {
        break;
      }
    }
  }
}

void heldConnections(int port, int i, const std::atomic<bool>& stop, Counts& c) {
  std::vector<std::unique_ptr<Wire>> held;
  while (!stop) {
    auto w = std::make_unique<Wire>(port, attackerAddress(i));
    ++c.attempts;
    if (w->openStream()) {
      held.push_back(std::move(w));
    } else {
      ++c.refused;
    }
    if (held.size() % 50 == 0) {
      std::erase_if(held, [](const std::unique_ptr<Wire>& h) { return h->closed(); });
    }
  }
  std::erase_if(held, [](const std::unique_ptr<Wire>& h) { return h->closed(); });
  c.held += static_cast<long>(held.size());
}

void unboundSignIns(int port, const chat::ChatCredentials& member, const std::atomic<bool>& stop, Counts& c) {
  std::vector<std::unique_ptr<Wire>> held;
  while (!stop) {
    auto w = std::make_unique<Wire>(port, "127.0.0.20");
    ++c.attempts;
    if (w->openStream() && w->signIn(member.username, member.password)) held.push_back(std::move(w));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::erase_if(held, [](const std::unique_ptr<Wire>& h) { return h->closed(); });
  c.held += static_cast<long>(held.size());
}

void archiveQueries(int port, const chat::ChatCredentials& asker, const std::atomic<bool>& stop, Counts& c) {
  Wire w(port);
  if (!w.openStream() || !w.signIn(asker.username, asker.password) || !w.bindResource("ask")) return;
  for (int round = 0; !stop; ++round) {
    w.mark();
    w.forget();
    std::string batch;
    for (int q = 0; q < 40; ++q) {
      batch += "<iq type='set' id='r" + std::to_string(round) + "-" + std::to_string(q) +
               "'><query xmlns='urn:xmpp:mam:2'/></iq>";
    }
    w.write(batch);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!stop && Clock::now() < end && w.count("</iq>") < 40 && !w.closed()) {
      w.readUntil({"\x01"}, std::chrono::milliseconds(20));
    }
    c.answered += w.count("<fin ");
    c.waited += w.count("resource-constraint");
  }
}

// Processor seconds the process has used (user and system).
double cpuSeconds(int pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buffer[1024] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  const char* after = std::strrchr(buffer, ')');
  if (!after || n == 0) return 0;
  unsigned long user = 0, system = 0;
  // Fields after the name: state, then 10 more before utime (14th) and stime (15th).
  std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void print(const char* phase, Victim& v, const std::string& attack) {
  std::lock_guard lock(v.mutex);
  const auto p = bench::latenciesOf(v.pings);
  const auto s = bench::latenciesOf(v.signIns);
  std::printf("%-16s ping median %7.1f p99 %7.1f max %7.1f ms (%zu) | sign-in median %6.1f p99 %6.1f max %6.1f ms "
              "(%zu ok, %d failed) | %s\n",
              phase, p.median, p.p99, p.max, p.count, s.median, s.p99, s.max, s.count, v.failedSignIns, attack.c_str());
  std::fflush(stdout);
  v.pings.clear();
  v.signIns.clear();
  v.failedSignIns = 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
  const std::string folder = std::filesystem::temp_directory_path() / ("chat_guard_bench." + std::to_string(getpid()));
  kwlserver::ServerAppOptions options = bench::serverOptions(folder + "/server");
  options.startChat = true;
  auto server = std::make_unique<kwlserver::ServerApp>(options);
  std::string error;
  if (!server->start(&error)) {
    std::fprintf(stderr, "chat_guard_bench: the server does not start: %s\n", error.c_str());
    return 1;
  }
  while (!server->chat()->bridgeReady()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  chat::ChatService& chat = *server->chat();
  const int port = chat.clientPort();

  Victim victim;
  victim.port = port;
  victim.pinger = *chat.credentials(1);
  for (int i = 0; i < 60; ++i) victim.signers.push_back(*chat.credentials(100 + i));
  const chat::ChatCredentials member = *chat.credentials(3);
  std::vector<chat::ChatCredentials> askers;
  for (int i = 0; i < 10; ++i) askers.push_back(*chat.credentials(11 + i));
  {
    std::vector<std::thread> fills;
    for (const auto& a : askers) {
      fills.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
          chat.bridge().relayToUser("99", a.username, chat::XmppBridge::Kind::Text,
                                    std::to_string(i) + std::string(1900, 'x'), "{}", std::chrono::seconds(30), "",
                                    a.username);
        }
      });
    }
    for (auto& t : fills) t.join();
  }
  std::printf("chat_guard_bench: %d s per attack; %s\n", seconds, bench::machineState().c_str());

  const auto phase = [&](const char* name, const std::function<std::string(const std::atomic<bool>&)>& attack) {
    std::atomic<bool> stop{false}, attackStop{false};
    const double cpuBefore = cpuSeconds(chat.prosodyPid());
    const auto started = Clock::now();
    std::thread victimThread([&] { victim.run(stop); });
    std::string said;
    std::thread attacker([&] { said = attack(attackStop); });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    victimThread.join();
    attackStop = true;
    attacker.join();
    char busy[64];
    std::snprintf(busy, sizeof busy, "; Prosody busy %.0f %%",
                  100.0 * (cpuSeconds(chat.prosodyPid()) - cpuBefore) / (msSince(started) / 1000.0));
    print(name, victim, said + busy);
    // What the attack left behind goes before the next.
    std::this_thread::sleep_for(std::chrono::seconds(chat::kSignInSeconds + 2));
  };

  // CHAT_GUARD_BENCH_ONLY=<first word of an attack> runs the quiet round and that attack alone.
  const char* only = std::getenv("CHAT_GUARD_BENCH_ONLY");
  const auto runs = [&](const char* name) { return !only || std::string(name).rfind(only, 0) == 0; };
  phase("quiet", [](const std::atomic<bool>&) { return std::string("no attack"); });
  if (runs("wrong")) phase("wrong passwords", [&](const std::atomic<bool>& stop) {
    Counts c;
    std::vector<std::thread> t;
    for (int i = 0; i < 8; ++i) t.emplace_back([&, i] { wrongPasswords(port, member.username, i, stop, c); });
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto& x : t) x.join();
    return std::to_string(c.attempts.load()) + " wrong sign-ins, " + std::to_string(c.refused.load()) +
           " connections closed unread";
  });
  if (runs("held")) phase("held connections", [&](const std::atomic<bool>& stop) {
    Counts strangers, members;
    std::vector<std::thread> t;
    for (int i = 0; i < 8; ++i) t.emplace_back([&, i] { heldConnections(port, i, stop, strangers); });
    t.emplace_back([&] { unboundSignIns(port, member, stop, members); });
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto& x : t) x.join();
    return std::to_string(strangers.attempts.load()) + " connections tried, " +
           std::to_string(strangers.held.load()) + " held at the end; member: " +
           std::to_string(members.attempts.load()) + " sign-ins, " + std::to_string(members.held.load()) +
           " held without a resource";
  });
  if (runs("archive")) phase("archive queries", [&](const std::atomic<bool>& stop) {
    Counts c;
    std::vector<std::thread> t;
    for (const auto& a : askers) t.emplace_back([&] { archiveQueries(port, a, stop, c); });
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto& x : t) x.join();
    return std::to_string(c.answered.load()) + " pages answered, " + std::to_string(c.waited.load()) + " told to wait";
  });

  server->stop();
  server.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
