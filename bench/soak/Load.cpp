// Light viewers for the server's measurement: `count` signed-in users in one process, each
// polling its room's activities at the pace the server sets (through the application's
// networking manager, with the server's cursor, as the room poller does) and reading the
// relay's HTTP-FLV stream without decoding it (a thread each, reconnecting when the stream
// ends). Prints "ready" once every user signed in and every stream delivered bytes, then
// "poll <ms>" for each answered poll.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bench/soak/SoakClient.h"
#include "bench/soak/SoakRoles.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/net/HttpError.h"

namespace soak {

namespace {

// Shared by two sides: the viewer's reader thread adds to `streamBytes` while runLoad reads it,
// hence the atomic. `cursor` stays empty until a reply brings one and is touched only by the
// polling code.
struct LightViewer {
  std::string sessionKey;
  std::optional<foundation::Value> cursor;
  std::atomic<long> streamBytes{0};
};

// Runs on a thread of its own. `v` and `stop` are borrowed from runLoad, which joins the thread
// before either goes out of scope.
void readStream(int port, std::int64_t room, LightViewer* v, const std::atomic<bool>* stop) {
  const std::string request = "GET /live/" + std::to_string(room) + ".flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  while (!*stop) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // With a one-second limit recv returns EAGAIN on a silent stream, so the inner loop gets to
    // test `stop` instead of blocking for good.
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
      char buffer[65536];
      while (!*stop) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A timeout or an interrupted call keeps the connection; end of stream or another error
        // leaves the loop to reconnect.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (n > 0) v->streamBytes += n;
      }
    }
    close(fd);
    // The second between attempts is cut into 100 ms slices so that a stop is noticed within one
    // slice.
    for (int i = 0; i < 10 && !*stop; ++i) usleep(100'000);
  }
}

// Keeps itself going: the answer or the failure schedules the next poll, so a slow server delays a
// viewer's polls rather than stacking them. The callbacks hold the shared pointer, which keeps the
// viewer alive until they are gone.
void poll(const std::shared_ptr<LightViewer>& v, std::int64_t room) {
  foundation::Value body = {{"broadcast_id", room}, {"session_key", v->sessionKey}};
  if (v->cursor) body["timestamp"] = *v->cursor;
  const std::int64_t sentAt = monotonicMs();
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getBroadcastActivities", body,
      [v, room, sentAt](const foundation::Value& reply) {
        emit("poll", std::to_string(monotonicMs() - sentAt));
        std::int64_t nextMs = 3000;
        if (const foundation::Value* n = foundation::findPath(reply, "meta.n_next_fetch_ms"); n && n->is_number()) {
          // Bounds the server's pace: 20 becomes 100 ms and 90000 becomes 60 s; without a number
          // the 3 s default stands.
          nextMs = std::clamp<std::int64_t>(n->get<std::int64_t>(), 100, 60'000);
        }
        // A missing or null cursor leaves the previous one, so the next poll asks from the same
        // place.
        if (const foundation::Value* c = foundation::findPath(reply, "meta.n_next_fetch_timestamp"); c && !c->is_null()) {
          v->cursor = *c;
        }
        foundation::mainQueue().after(std::chrono::milliseconds(nextMs), [v, room] { poll(v, room); });
      },
      [v, room](const net::HttpError&) {
        // A failed poll prints no line and leaves the cursor alone.
        foundation::mainQueue().after(std::chrono::seconds(3), [v, room] { poll(v, room); });
      });
}

}  // namespace

int runLoad(int argc, char** argv) {
  SoakClient client(option(argc, argv, "folder"), option(argc, argv, "origin"));
  const int count = std::stoi(option(argc, argv, "count", "25"));
  const int first = std::stoi(option(argc, argv, "first", "0"));
  const std::int64_t room = std::stoll(option(argc, argv, "room", "0"));
  const int port = std::stoi(option(argc, argv, "port", "0"));
  std::vector<std::shared_ptr<LightViewer>> viewers;
  for (int i = 0; i < count; ++i) {
    char phone[32];
    // Pads to seven digits: `first` 25 and `i` 3 give 13400000028. Processes run side by side need
    // ranges that don't overlap, such as 0 and 25 for a count of 25.
    std::snprintf(phone, sizeof phone, "1340%07d", first + i);
    // A SoakClient holds one session, so each user signs in through a fresh one and only its key
    // is kept.
    SoakClient one(option(argc, argv, "folder"), option(argc, argv, "origin"));
    if (!one.signIn(phone, option(argc, argv, "outbox"))) {
      emit("error", std::string("sign-in failed for ") + phone);
      return 1;
    }
    auto v = std::make_shared<LightViewer>();
    v->sessionKey = one.sessionKey();
    viewers.push_back(v);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (auto& v : viewers) readers.emplace_back(readStream, port, room, v.get(), &stop);
  SoakClient::pumpUntil(
      [&] {
        for (auto& v : viewers) {
          if (v->streamBytes.load() == 0) return false;
        }
        return true;
      },
      std::chrono::seconds(60));
  emit("ready");
  // Started after "ready", so no "poll" line comes before it. The loop below must keep turning the
  // run loop for the scheduled polls to run.
  for (auto& v : viewers) poll(v, room);
  while (!SoakClient::finishRequested()) SoakClient::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  // Must come before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& t : readers) t.join();
  emit("done");
  return 0;
}

}  // namespace soak
