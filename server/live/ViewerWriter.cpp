#include "server/live/ViewerWriter.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "server/live/FlvChunk.h"
#include "server/live/FlvRelay.h"

namespace live {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxIovecs = 64;
// The kernel's send buffer of a viewer's socket, fixed (the kernel doubles it for its
// bookkeeping). Left to itself the kernel grows it to megabytes (on loopback at once, ~3 MB
// for a viewer that reads nothing), so thousands of viewers that read nothing hold
// gigabytes of the system's TCP memory; once that runs short, writes to every viewer
// of the broadcast, a new one's start among them, wait. Bounded, such a viewer's socket is
// soon full and the fanout's lag bounds (bytes and time) let it go, while a real viewer's
// backlog waits in the fanout, shared by all. A second and more of a phone's stream.
constexpr int kViewerSendBuffer = 128 * 1024;
// A new viewer starts with less, raised once it has read kProvenReader bytes: a viewer that
// never reads then costs the writer little more than one copy of this.
constexpr int kViewerStartBuffer = 32 * 1024;
constexpr std::size_t kProvenReader = 256 * 1024;
// Viewers let in per turn of the loop.
constexpr std::size_t kAdmitsPerTurn = 32;
// What a viewer may send after its request before it is let go (nothing is expected).
constexpr std::size_t kMaxViewerInput = 16 * 1024;
constexpr auto kTick = std::chrono::milliseconds(500);
constexpr auto kDrainTick = std::chrono::milliseconds(20);

// Bytes queued for one viewer, and what keeps them alive.
struct Piece {
  std::shared_ptr<const void> owner;
  std::span<const std::uint8_t> bytes;
};

std::span<const std::uint8_t> textBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

struct ViewerWriter::Viewer {
  int fd = -1;
  std::shared_ptr<FlvRelay> relay;
  FlvFanout::ViewerId id = 0;
  std::vector<Piece> pending;
  std::size_t next = 0;    // the first piece of `pending` not wholly written
  std::size_t offset = 0;  // bytes of that piece already written
  bool blocked = false;    // the socket is full: waits for room
  bool lastChunkQueued = false;
  bool closed = false;
  std::size_t received = 0;  // bytes the viewer sent after its request
  std::size_t written = 0;   // bytes written to it
  bool grown = false;        // its send buffer raised to kViewerSendBuffer
  // Held until the stream's first bytes when the viewer has a failure answer.
  std::shared_ptr<const std::string> heldHead;
  std::shared_ptr<const std::string> failure;
  std::shared_ptr<void> hold;  // the caller's, for the viewer's life
};

ViewerWriter::ViewerWriter(std::string name, LiveLogger log) : name_(std::move(name)), log_(std::move(log)) {
  // Made once for the writer's life: relays may wake it at any time, even while stopped.
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ >= 0 && wake_ >= 0) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = nullptr;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &e);
  }
}

ViewerWriter::~ViewerWriter() {
  stop(std::chrono::milliseconds(0));
  if (epoll_ >= 0) ::close(epoll_);
  if (wake_ >= 0) ::close(wake_);
}

bool ViewerWriter::start(std::string* error) {
  if (thread_.joinable()) return true;
  if (epoll_ < 0 || wake_ < 0) {
    if (error) *error = name_ + ": cannot make its event loop (epoll, eventfd)";
    return false;
  }
  stopping_.store(false);
  {
    std::lock_guard lock(inboxMutex_);
    accepting_ = true;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void ViewerWriter::stop(std::chrono::milliseconds drain) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(inboxMutex_);
    accepting_ = false;
  }
  drainUntil_ = Clock::now() + drain;
  stopping_.store(true);
  signal();
  thread_.join();
  // What is left: viewers that did not have their end in time, and those still arriving.
  takeInbox();
  while (!admitting_.empty()) admitSome();
  for (auto& [relay, viewers] : viewers_) {
    for (auto& [id, v] : viewers) finish(*v);
  }
  closed_.clear();
  viewers_.clear();
  viewerCount_.store(0);
  releaseParked(true);
}

void ViewerWriter::add(int fd, std::shared_ptr<FlvRelay> relay, std::string responseHead,
                       std::string failureResponse, std::shared_ptr<void> hold) {
  {
    std::lock_guard lock(inboxMutex_);
    if (accepting_) {
      incoming_.push_back(Incoming{fd, std::move(relay), std::move(responseHead), std::move(failureResponse),
                                   std::move(hold)});
      fd = -1;
    }
  }
  if (fd >= 0) {
    ::close(fd);
    if (relay) relay->unwatch();
    return;
  }
  signal();
}

void ViewerWriter::wake(const FlvRelay* relay) {
  {
    std::lock_guard lock(inboxMutex_);
    woken_.insert(relay);
  }
  signal();
}

void ViewerWriter::signal() {
  // One write per turn of the loop at most: the loop clears the flag before it reads the inbox.
  if (wake_ < 0 || signalled_.exchange(true)) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void ViewerWriter::run() {
  epoll_event events[256];
  auto nextTick = Clock::now() + kTick;
  for (;;) {
    const bool draining = stopping_.load();
    if (draining && (viewerCount_.load() == 0 || Clock::now() >= drainUntil_)) break;
    // Viewers still waiting to be let in: look at the sockets and come straight back.
    const auto wait = !admitting_.empty() ? std::chrono::milliseconds(0)
                      : draining ? kDrainTick
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
    const int n = epoll_wait(epoll_, events, 256, static_cast<int>(std::max<long long>(0, wait.count())));
    if (n < 0 && errno != EINTR) {
      if (log_) log_(name_ + ": event loop failed: " + std::strerror(errno));
      break;
    }
    bool woken = false;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.ptr == nullptr) {
        woken = true;
      } else {
        onEvent(*static_cast<Viewer*>(events[i].data.ptr), events[i].events);
      }
    }
    if (woken) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
      signalled_.store(false);
      takeInbox();
    }
    admitSome();
    sweep();
    if (Clock::now() >= nextTick) {
      releaseParked(false);
      nextTick = Clock::now() + kTick;
    }
  }
}

void ViewerWriter::takeInbox() {
  std::vector<Incoming> incoming;
  std::unordered_set<const FlvRelay*> woken;
  {
    std::lock_guard lock(inboxMutex_);
    incoming.swap(incoming_);
    woken.swap(woken_);
  }
  for (auto& i : incoming) admitting_.push_back(std::move(i));
  for (const FlvRelay* relay : woken) serveRelay(relay);
}

void ViewerWriter::admitSome() {
  // A few at a time, between turns that serve the viewers already watching: a crowd that
  // comes at once (each new viewer gets the cached group of pictures written) holds up
  // neither the others' streams nor, for long, the viewer behind it.
  for (std::size_t i = 0; i < kAdmitsPerTurn && !admitting_.empty(); ++i) {
    Incoming next = std::move(admitting_.front());
    admitting_.pop_front();
    admit(std::move(next));
  }
}

void ViewerWriter::admit(Incoming incoming) {
  auto v = std::make_unique<Viewer>();
  v->fd = incoming.fd;
  v->relay = std::move(incoming.relay);
  v->id = v->relay->fanout().addViewer();
  v->hold = std::move(incoming.hold);
  auto head = std::make_shared<const std::string>(std::move(incoming.head));
  if (incoming.failure.empty()) {
    v->pending.push_back(Piece{head, textBytes(*head)});
  } else {
    v->heldHead = std::move(head);
    v->failure = std::make_shared<const std::string>(std::move(incoming.failure));
  }
  Viewer& viewer = *v;
  setsockopt(viewer.fd, SOL_SOCKET, SO_SNDBUF, &kViewerStartBuffer, sizeof kViewerStartBuffer);
  epoll_event e{};
  e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  e.data.ptr = &viewer;
  viewers_[viewer.relay.get()].emplace(viewer.id, std::move(v));
  viewerCount_.fetch_add(1);
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, viewer.fd, &e) != 0) return finish(viewer);
  pump(viewer);
}

void ViewerWriter::serveRelay(const FlvRelay* relay) {
  const auto it = viewers_.find(relay);
  if (it == viewers_.end()) return;
  auto& viewers = it->second;
  dropped_.clear();
  if (!viewers.empty()) viewers.begin()->second->relay->fanout().takeDropped(dropped_);
  std::size_t count = 0;
  for (const auto id : dropped_) {
    const auto v = viewers.find(id);
    if (v == viewers.end() || v->second->closed) continue;
    if (log_ && count == 0) {
      const auto& limits = v->second->relay->fanout().limits();
      log_("viewer(s) of " + v->second->relay->name() + " dropped: more than " + std::to_string(limits.viewerLagBytes) +
           " bytes or " + std::to_string(limits.viewerLagTime.count()) + " ms behind (" +
           std::to_string(dropped_.size()) + " at once)");
    }
    ++count;
    abort(*v->second);
  }
  for (auto& [id, v] : viewers) {
    if (!v->blocked && !v->closed) pump(*v);
  }
}

void ViewerWriter::onEvent(Viewer& v, std::uint32_t events) {
  if (v.closed) return;
  if (events & (EPOLLERR | EPOLLHUP)) return finish(v);
  if (events & (EPOLLIN | EPOLLRDHUP)) {
    // A viewer sends nothing more after its request; its end of file means it hung up. One
    // that keeps sending is let go before it can hold the loop.
    char sink[4096];
    for (;;) {
      const ssize_t n = ::recv(v.fd, sink, sizeof sink, 0);
      if (n > 0) {
        v.received += static_cast<std::size_t>(n);
        if (v.received > kMaxViewerInput) return abort(v);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return finish(v);
      break;
    }
  }
  if (events & EPOLLOUT) {
    v.blocked = false;
    pump(v);
  }
}

void ViewerWriter::pump(Viewer& v) {
  FlvFanout& fanout = v.relay->fanout();
  while (!v.closed && !v.blocked) {
    if (v.next == v.pending.size()) {
      v.pending.clear();
      v.next = 0;
      v.offset = 0;
      if (v.lastChunkQueued) return finish(v);
      chunks_.clear();
      switch (fanout.take(v.id, chunks_)) {
        case FlvFanout::TakeStatus::Data:
          if (v.heldHead) {
            v.pending.push_back(Piece{v.heldHead, textBytes(*v.heldHead)});
            v.heldHead.reset();
            v.failure.reset();
          }
          for (auto& chunk : chunks_) {
            const auto wire = chunk->wire();
            v.pending.push_back(Piece{std::move(chunk), wire});
          }
          break;
        case FlvFanout::TakeStatus::Ended:
          if (v.failure) {
            // Nothing came: the answer is the failure, not an empty stream.
            v.pending.push_back(Piece{v.failure, textBytes(*v.failure)});
            v.failure.reset();
            v.heldHead.reset();
            v.lastChunkQueued = true;
            break;
          }
          v.pending.push_back(Piece{nullptr, lastHttpChunk()});
          v.lastChunkQueued = true;
          break;
        case FlvFanout::TakeStatus::Dropped:
          if (log_) {
            log_("viewer of " + v.relay->name() + " dropped: more than " +
                 std::to_string(fanout.limits().viewerLagBytes) + " bytes or " +
                 std::to_string(fanout.limits().viewerLagTime.count()) + " ms behind");
          }
          return abort(v);
        default:
          return;  // nothing new
      }
    }
    iovec iov[kMaxIovecs];
    std::size_t count = 0;
    for (std::size_t i = v.next; i < v.pending.size() && count < kMaxIovecs; ++i, ++count) {
      const auto bytes = i == v.next ? v.pending[i].bytes.subspan(v.offset) : v.pending[i].bytes;
      iov[count].iov_base = const_cast<std::uint8_t*>(bytes.data());
      iov[count].iov_len = bytes.size();
    }
    msghdr message{};
    message.msg_iov = iov;
    message.msg_iovlen = count;
    ssize_t sent = ::sendmsg(v.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        v.blocked = true;
        return;
      }
      return finish(v);  // the viewer is gone
    }
    auto left = static_cast<std::size_t>(sent);
    v.written += left;
    if (!v.grown && v.written >= kProvenReader) {
      // It reads: room for a second or so of a phone's stream.
      v.grown = true;
      setsockopt(v.fd, SOL_SOCKET, SO_SNDBUF, &kViewerSendBuffer, sizeof kViewerSendBuffer);
    }
    while (left > 0) {
      const std::size_t rest = v.pending[v.next].bytes.size() - v.offset;
      if (left < rest) {
        v.offset += left;
        break;
      }
      left -= rest;
      v.pending[v.next].owner.reset();
      ++v.next;
      v.offset = 0;
    }
  }
}

void ViewerWriter::abort(Viewer& v) {
  // Reset rather than closed: the kernel lets go of what the viewer never took at once
  // instead of keeping it for a peer that reads nothing.
  if (!v.closed && v.fd >= 0) {
    const linger reset{1, 0};
    setsockopt(v.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  finish(v);
}

void ViewerWriter::finish(Viewer& v) {
  if (v.closed) return;
  v.closed = true;
  if (v.fd >= 0) ::close(v.fd);
  v.fd = -1;
  v.relay->fanout().removeViewer(v.id);
  v.pending.clear();
  closed_.push_back(&v);
}

void ViewerWriter::sweep() {
  for (Viewer* v : closed_) {
    const FlvRelay* key = v->relay.get();
    auto it = viewers_.find(key);
    if (it == viewers_.end()) continue;
    auto found = it->second.find(v->id);
    if (found == it->second.end()) continue;
    std::unique_ptr<Viewer> gone = std::move(found->second);
    it->second.erase(found);
    if (it->second.empty()) viewers_.erase(it);
    viewerCount_.fetch_sub(1);
    // The last watcher of a relay, or the last holder of one that still reads: stop it and
    // let it go once it is over.
    const bool unwatched = gone->relay->unwatch();
    if (unwatched || (gone->relay.use_count() == 1 && !gone->relay->ended())) {
      gone->relay->stop();
      parked_.push_back(std::move(gone->relay));
    }
  }
  closed_.clear();
}

void ViewerWriter::releaseParked(bool all) {
  std::erase_if(parked_, [all](const std::shared_ptr<FlvRelay>& relay) { return all || relay->ended(); });
}

}  // namespace live
