// What one hostile user can do to everyone else's time on a release kwl-server: the program
// runs as a child process on 127.0.0.1 with its Prosody and nginx, on a data folder of its own.
// A second user (the victim, calling from 127.0.0.2) times, during each attack:
//   readMe       a signed readMe every 20 ms: median, 99th percentile, max;
//   text         a one-to-one text through sendMessage every 500 ms, from the call until a third
//                user's messaging client (signed in to the server's Prosody) has it;
//   thumbnail    the feed's cover form (imageView2/1/w/186/h/330) of a cover it has not asked
//                before, every 200 ms: how many answered 200 of how many asked.
// The attacks, each by one user (or one anonymous client) from 127.0.0.1:
//   upload       photos of 7000 x 7000, a progressive JPEG of 2,080 scans (about 1 MB), one
//                after another, and a blur and a thumbnail of each one accepted;
//   sizes        16 threads asking new sizes and blurs of one picture back to back;
//   silent       10 new connections a second for 24 s, each asking a 4.7 MB original with a
//                4 KiB receive buffer and reading nothing;
//   groups       60 groups of 50 members asked at once;
//   paused       Prosody stopped (SIGSTOP) while the attacker sends 48 texts at once (the
//                victim's text is not timed there: nothing is delivered until Prosody runs);
// and after each attack, how long SIGTERM takes to end the server (attack still running).
// Last, the server is stopped, 2,000 groups are added to its database, and the time from its
// start until the victim's text is delivered is printed (restart).
// Goals: readMe p99 under 100 ms, texts within 1 s, 95 of 100 thumbnails, SIGTERM within
// 10 s, the text after a start with 2,000 groups within 2 s.
// Run by hand, from a release build (-DCMAKE_BUILD_TYPE=Release -DKWL_SANITIZE=OFF):
//   build-rel/bench/stall_bench/stall_bench [path of kwl-server] [seconds per attack = 12]
#include <arpa/inet.h>
// jpeglib.h needs FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchReport.h"
#include "bench/support/ServerBench.h"
#include "platform/foundation/Json.h"
#include "platform/services/XmppImClient.h"
#include "server/pictures/PhotoImages.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestEnvironment.h"

namespace {

using bench::Clock;
using bench::msSince;
using nlohmann::json;
constexpr const char* kCode = "246810";
constexpr const char* kVictimAddress = "127.0.0.2";
constexpr int kCovers = 400;
constexpr int kMembers = 50;

// A JPEG of `side` x `side` in one grey, 4:4:4, with a scan script of one DC scan and, for each
// component and each AC coefficient, a first scan and ten refinements: 2,080 scans.
std::string manyScansJpeg(int side) {
  struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
  } failure{};
  jpeg_compress_struct c{};
  c.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<jpeg_scan_info> scans;
  std::vector<unsigned char> row(static_cast<std::size_t>(side) * 3, 128);
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(side);
  c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
  for (int component = 0; component < 3; ++component) {
    for (int k = 1; k < 64; ++k) {
      scans.push_back({1, {component, 0, 0, 0}, k, k, 0, 10});
      for (int al = 9; al >= 0; --al) scans.push_back({1, {component, 0, 0, 0}, k, k, al + 1, al});
    }
  }
  c.scan_info = scans.data();
  c.num_scans = static_cast<int>(scans.size());
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return jpeg;
}

// Smooth shading with fine noise, which a JPEG cannot shrink away (about 4.7 MB at 2560).
std::string photograph(int side) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(side) * side * 3);
  std::mt19937 random(7);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int noise = static_cast<int>(random() % 64);
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * side + x) * 3];
      p[0] = static_cast<unsigned char>((x * 200 / side + noise) & 0xFF);
      p[1] = static_cast<unsigned char>((y * 200 / side + noise) & 0xFF);
      p[2] = static_cast<unsigned char>(((x + y) * 100 / side + noise) & 0xFF);
    }
  }
  return kwlserver::PhotoImages::encodeJpeg(rgb, side, side, 97).value_or("");
}

std::unique_ptr<httplib::Client> client(const std::string& origin, const char* from = nullptr, int timeout = 60) {
  auto http = bench::keptAliveClient(origin, timeout);
  http->set_connection_timeout(10, 0);
  if (from) http->set_interface(from);
  return http;
}

struct User {
  std::int64_t id = 0;
  std::string key, imUser, imPassword;
};

User signIn(const std::string& origin, const std::string& lineNumber, const char* from = nullptr) {
  auto http = client(origin, from);
  const json phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  bench::signedCall(*http, "sendVerificationCode", phone);
  json login = phone;
  login["code"] = kCode;
  const auto reply = json::parse(bench::okBody(*http, "login", login), nullptr, false);
  User user;
  if (!reply.is_object()) return user;
  user.id = reply["data"]["me"].value("id", std::int64_t{0});
  user.key = reply["data"].value("session_key", "");
  const auto me = json::parse(bench::okBody(*http, "readMe", {{"session_key", user.key}}), nullptr, false);
  if (me.is_object()) {
    user.imUser = me["data"]["me"].value("easemob_username", "");
    user.imPassword = me["data"]["me"].value("easemob_password", "");
  }
  return user;
}

httplib::Result upload(const std::string& origin, const User& user, const std::string& operation,
                       const std::string& file) {
  httplib::Client http(origin);
  http.set_read_timeout(180, 0);
  httplib::MultipartFormDataItems items = {{"session_key", user.key, "", ""},
                                           {"description", "x", "", ""},
                                           {"file", file, "image.jpeg", "image/jpeg"}};
  return http.Post(("/api/v4/" + operation).c_str(), items);
}

// The stored picture's address in an upload's reply.
std::string urlOf(const json& reply) {
  if (!reply.is_object() || !reply["data"].is_object() || !reply["data"]["photo"].is_object()) return {};
  return reply["data"]["photo"]["media"].value("url", "");
}

// The server's Prosody, found by its configuration under the data folder.
int prosodyPid(const std::string& dataDir) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), {});
    if (line.find("prosody") != std::string::npos && line.find(dataDir) != std::string::npos) return std::stoi(name);
  }
  return -1;
}

struct Receiver : services::ImClientDelegate {
  std::mutex mutex;
  std::map<std::string, Clock::time_point> arrived;
  void imClientDidReceiveMessages(const std::vector<services::ImMessage>& messages) override {
    std::lock_guard lock(mutex);
    for (const auto& m : messages) arrived.emplace(m.body, Clock::now());
  }
  std::optional<Clock::time_point> at(const std::string& body) {
    std::lock_guard lock(mutex);
    auto it = arrived.find(body);
    if (it == arrived.end()) return std::nullopt;
    return it->second;
  }
};

class Bench {
 public:
  Bench(std::string binary, std::string folder, int seconds)
      : binary_(std::move(binary)), folder_(std::move(folder)), seconds_(seconds) {}

  // SIGTERM, and the time until the server ended (nullopt: not within 60 s, then killed with
  // its Prosody).
  std::optional<double> stop() {
    if (!server_) return 0.0;
    const auto term = Clock::now();
    kill(server_->pid(), SIGTERM);
    std::optional<double> ended;
    while (msSince(term) < 60'000) {
      if (waitpid(server_->pid(), nullptr, WNOHANG) == server_->pid()) {
        ended = msSince(term);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      const int prosody = prosodyPid(folder_ + "/data");
      if (prosody > 0) kill(prosody, SIGKILL);
    }
    server_.reset();
    return ended;
  }

  bool start() {
    stop();
    chatPort_ = kwltest::freeListeningPort();
    std::filesystem::create_directories(folder_);
    const std::string config = folder_ + "/config.json";
    json settings = json::object();
    settings["sms_code"] = kCode;
    std::ofstream(config) << settings.dump();
    server_ = std::make_unique<kwltest::KwlServerProcess>(
        binary_, folder_, std::vector<std::string>{"--config", config, "--chat-port", std::to_string(chatPort_)});
    if (!server_->waitUntilListening()) {
      std::fprintf(stderr, "stall_bench: the server did not start:\n%s\n", server_->stderrText().c_str());
      return false;
    }
    origin_ = server_->origin();
    startedAt_ = Clock::now();
    return true;
  }

  // Until the server's messaging link is up and the receiver is signed in.
  bool signInReceiver() {
    receiver_.reset();
    const json config = {{"xmpp", {{"host", "127.0.0.1"}, {"port", chatPort_}, {"domain", "localhost"}}}};
    receiver_ = std::make_shared<services::XmppImClient>(
        folder_ + "/im-" + std::to_string(++receivers_) + ".sqlite", *foundation::parseJson(config.dump()));
    inbox_ = std::make_shared<Receiver>();
    receiver_->addDelegate(inbox_);
    if (!receiver_->initialize({"bench", "", false}).ok()) return false;
    return kwltest::pumpUntil([&] { return receiver_->login(friend_.imUser, friend_.imPassword).ok(); },
                              std::chrono::seconds(60));
  }

  bool prepare() {
    if (!start()) return false;
    attacker_ = signIn(origin_, "13900000001");
    victim_ = signIn(origin_, "13900000002", kVictimAddress);
    friend_ = signIn(origin_, "13900000003", kVictimAddress);
    for (int i = 0; i < kMembers; ++i) members_.push_back(signIn(origin_, "1390001" + std::to_string(1000 + i)).id);
    if (!attacker_.id || !victim_.id || !friend_.id || friend_.imUser.empty()) {
      std::fprintf(stderr, "stall_bench: sign-in failed\n");
      return false;
    }
    hostile_ = manyScansJpeg(7000);
    large_ = photograph(2560);
    cover_ = photograph(1280);
    std::printf("hostile photo %zu bytes, large original %zu bytes, covers %zu bytes\n", hostile_.size(),
                large_.size(), cover_.size());
    // The large original: an upload of the attacker's (stored as the server keeps it).
    const auto posted = upload(origin_, attacker_, "uploadPhoto", large_);
    const auto reply = posted ? json::parse(posted->body, nullptr, false) : json();
    largeUrl_ = urlOf(reply);
    if (largeUrl_.rfind(origin_, 0) == 0) largeUrl_ = largeUrl_.substr(origin_.size());
    std::printf("large original at %s (%d)\n", largeUrl_.c_str(), posted ? posted->status : 0);
    return !largeUrl_.empty();
  }

  void writeCovers() {
    const std::string folder = folder_ + "/data/covers";
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= kCovers; ++i) std::ofstream(folder + "/" + std::to_string(900000 + i) + ".jpg") << cover_;
    nextCover_ = 1;
  }

  // The victim's three figures while `attack` runs; then SIGTERM with the attack still running.
  void measure(const char* name, const std::function<void(std::atomic<bool>&)>& attack, bool timeTexts = true) {
    if (!start() || !signInReceiver()) {
      std::printf("%-9s the server or its messaging did not come up\n", name);
      return;
    }
    writeCovers();
    std::atomic<bool> stop{false};
    std::atomic<bool> counting{true};  // the victim's figures count until the SIGTERM
    std::vector<double> reads;
    std::atomic<int> thumbsAsked{0}, thumbsOk{0}, texts{0};
    std::mutex textMutex;
    std::vector<std::pair<std::string, Clock::time_point>> sent;
    std::map<int, int> thumbFailures;  // status (0: no answer) -> count
    std::thread attacker([&] { attack(stop); });
    std::thread reader([&] {
      auto http = client(origin_, kVictimAddress, 120);
      while (!stop) {
        const auto t = Clock::now();
        bench::signedCall(*http, "readMe", {{"session_key", victim_.key}});
        if (counting) reads.push_back(msSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::thread thumbs([&] {
      while (counting && thumbsAsked < 100 && nextCover_ <= kCovers) {
        auto http = client(origin_, kVictimAddress, 30);
        const std::string path = "/uploads/covers/" + std::to_string(900000 + nextCover_++) +
                                 "-1.jpg?imageView2/1/w/186/h/330";
        const auto reply = http->Get(path);
        if (!counting) break;
        ++thumbsAsked;
        if (reply && reply->status == 200) {
          ++thumbsOk;
        } else {
          std::lock_guard lock(textMutex);
          ++thumbFailures[reply ? reply->status : 0];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
    std::thread texter([&] {
      auto http = client(origin_, kVictimAddress, 60);
      while (counting && timeTexts) {
        const std::string body = std::string(name) + " text " + std::to_string(++texts);
        const auto t = Clock::now();
        const auto reply = bench::signedCall(
            *http, "sendMessage",
            {{"session_key", victim_.key}, {"type", "one_to_one"}, {"body", body}, {"to_user_id", friend_.id}});
        if (reply.status == 200 && counting) {
          std::lock_guard lock(textMutex);
          sent.emplace_back(body, t);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    });
    const auto until = Clock::now() + std::chrono::seconds(seconds_);
    kwltest::pumpUntil([&] { return Clock::now() >= until; }, std::chrono::seconds(seconds_ + 5));
    // SIGTERM while the attack goes on.
    counting = false;
    const auto ended = this->stop();
    stop = true;
    kwltest::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    attacker.join();
    reader.join();
    thumbs.join();
    texter.join();
    std::vector<double> delivered;
    int lost = 0;
    for (const auto& [body, at] : sent) {
      const auto arrived = inbox_->at(body);
      if (arrived) delivered.push_back(std::chrono::duration<double, std::milli>(*arrived - at).count());
      else ++lost;
    }
    const auto r = bench::latenciesOf(reads);
    const auto d = bench::latenciesOf(delivered);
    std::printf("%-9s readMe median %7.1f p99 %7.1f max %7.1f ms (%zu) | ", name, r.median, r.p99, r.max, r.count);
    if (timeTexts) {
      std::printf("text median %6.0f max %6.0f ms (%zu, %d lost) | ", d.median, d.max, d.count, lost);
    } else {
      std::printf("text (Prosody stopped) | ");
    }
    std::string failures;
    for (const auto& [status, n] : thumbFailures) failures += " " + std::to_string(n) + "x" + std::to_string(status);
    if (!failures.empty()) std::printf("(failed:%s) ", failures.c_str());
    if (ended) {
      std::printf("thumbnail %d/%d | SIGTERM ended it in %.1f s\n", thumbsOk.load(), thumbsAsked.load(), *ended / 1000);
    } else {
      std::printf("thumbnail %d/%d | SIGTERM did NOT end it within 60 s\n", thumbsOk.load(), thumbsAsked.load());
    }
    std::fflush(stdout);
    receiver_.reset();
  }

  void run() {
    measure("rest", [](std::atomic<bool>&) {});
    measure("upload", [&](std::atomic<bool>& stop) {
      while (!stop) {
        const auto posted = upload(origin_, attacker_, "uploadPhoto", hostile_);
        if (!posted) continue;
        const auto reply = json::parse(posted->body, nullptr, false);
        std::string url = urlOf(reply);
        if (url.rfind(origin_, 0) == 0) url = url.substr(origin_.size());
        if (url.empty()) continue;
        std::thread blur([&, url] { client(origin_)->Get(url + "?imageMogr2/blur/5x3"); });
        client(origin_)->Get(url + "?imageView2/1/w/750/h/750");
        blur.join();
      }
    });
    measure("sizes", [&](std::atomic<bool>& stop) {
      std::vector<std::thread> threads;
      for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
          auto http = client(origin_, nullptr, 30);
          for (int i = 0; !stop; ++i) {
            const int w = 100 + (t * 997 + i * 13) % 1900, h = 100 + (t * 131 + i * 7) % 1900;
            http->Get(largeUrl_ + "?imageView2/" + std::to_string(1 + i % 3) + "/w/" + std::to_string(w) + "/h/" +
                      std::to_string(h));
          }
        });
      }
      for (auto& t : threads) t.join();
    });
    measure("silent", [&](std::atomic<bool>& stop) {
      const int port = std::stoi(origin_.substr(origin_.rfind(':') + 1));
      std::vector<int> sockets;
      const auto begin = Clock::now();
      while (!stop) {
        if (msSince(begin) < 24'000) {
          const int fd = socket(AF_INET, SOCK_STREAM, 0);
          const int small = 4096;
          setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(static_cast<std::uint16_t>(port));
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            const std::string get = "GET " + largeUrl_ + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            (void)!send(fd, get.data(), get.size(), MSG_NOSIGNAL);
          }
          sockets.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      for (int fd : sockets) close(fd);
    });
    measure("groups", [&](std::atomic<bool>& stop) {
      std::vector<std::thread> threads;
      for (int g = 0; g < 60; ++g) {
        threads.emplace_back([&] {
          auto http = client(origin_, nullptr, 120);
          bench::signedCall(*http, "createConversation", {{"session_key", attacker_.key}, {"user_ids", members_}});
        });
      }
      for (auto& t : threads) t.join();
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    measure(
        "paused",
        [&](std::atomic<bool>& stop) {
          const int pid = prosodyPid(folder_ + "/data");
          if (pid > 0) kill(pid, SIGSTOP);
          std::vector<std::thread> threads;
          for (int i = 0; i < 48; ++i) {
            threads.emplace_back([&, i] {
              auto http = client(origin_, nullptr, 120);
              bench::signedCall(*http, "sendMessage",
                                {{"session_key", attacker_.key},
                                 {"type", "one_to_one"},
                                 {"body", "paused " + std::to_string(i)},
                                 {"to_user_id", members_[static_cast<std::size_t>(i) % members_.size()]}});
            });
          }
          while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          if (pid > 0) kill(pid, SIGCONT);
          for (auto& t : threads) t.join();
        },
        false);
    restartWithGroups(2000);
  }

  // The server stopped, `groups` groups of three added to its database, started again: the time
  // until the victim's text reaches the receiver.
  void restartWithGroups(int groups) {
    stop();
    sqlite3* db = nullptr;
    if (sqlite3_open((folder_ + "/data/kwl-server.sqlite").c_str(), &db) != SQLITE_OK) {
      std::printf("restart  no database at %s\n", (folder_ + "/data/kwl-server.sqlite").c_str());
      sqlite3_close(db);
      return;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int g = 0; g < groups; ++g) {
      const std::string owner = std::to_string(members_[static_cast<std::size_t>(g) % members_.size()]);
      const std::string sql = "INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (" + owner +
                              ", 'group', 'g', 0); INSERT INTO conversation_members VALUES (last_insert_rowid(), " +
                              owner + "); INSERT INTO conversation_members SELECT max(id), " +
                              std::to_string(members_[static_cast<std::size_t>(g + 1) % members_.size()]) +
                              " FROM conversations; INSERT INTO conversation_members SELECT max(id), " +
                              std::to_string(attacker_.id) + " FROM conversations;";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
      std::printf("restart  could not add the groups\n");
      return;
    }
    if (!start()) return;
    const auto begin = startedAt_;
    if (!signInReceiver()) {
      std::printf("restart  the receiver could not sign in\n");
      return;
    }
    const double signedIn = msSince(begin);
    auto http = client(origin_, kVictimAddress, 60);
    std::optional<double> delivered;
    for (int i = 0; !delivered && msSince(begin) < 120'000; ++i) {
      const std::string body = "after the start " + std::to_string(i);
      const auto t = Clock::now();
      const auto reply = bench::signedCall(
          *http, "sendMessage",
          {{"session_key", victim_.key}, {"type", "one_to_one"}, {"body", body}, {"to_user_id", friend_.id}});
      if (reply.status == 200 &&
          kwltest::pumpUntil([&] { return inbox_->at(body).has_value(); }, std::chrono::seconds(2))) {
        delivered = std::chrono::duration<double, std::milli>(*inbox_->at(body) - t).count();
        std::printf("restart  %d groups: first text sent %.1f s after the start (receiver signed in at %.1f s), "
                    "delivered in %.0f ms\n",
                    groups, msSince(begin) / 1000 - *delivered / 1000, signedIn / 1000, *delivered);
      }
    }
    if (!delivered) std::printf("restart  %d groups: no text delivered within 120 s of the start\n", groups);
    receiver_.reset();
    stop();
  }

 private:
  std::string binary_, folder_;
  int seconds_;
  int chatPort_ = 0;
  int receivers_ = 0;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  std::string origin_;
  Clock::time_point startedAt_;
  User attacker_, victim_, friend_;
  std::vector<std::int64_t> members_;
  std::string hostile_, large_, cover_, largeUrl_;
  std::atomic<int> nextCover_{1};
  std::shared_ptr<services::XmppImClient> receiver_;
  std::shared_ptr<Receiver> inbox_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path self = std::filesystem::absolute(argv[0]).parent_path();
  const std::string binary = argc > 1 ? argv[1] : (self / "../../server/kwl-server").lexically_normal().string();
  const int seconds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 12;
  signal(SIGPIPE, SIG_IGN);
  kwltest::TempDataRoot root;
  const std::string folder = root.path() + "/stall";
  std::printf("%s\nserver %s, %d s per attack\n", bench::machineLine().c_str(), binary.c_str(), seconds);
  Bench bench(binary, folder, seconds);
  if (!bench.prepare()) return 1;
  bench.run();
  std::printf("%s\n", bench::machineLine().c_str());
  return 0;
}
