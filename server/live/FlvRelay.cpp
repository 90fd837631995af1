/*
 * Pulls one FLV source on a thread of its own and passes its tags through the parser and the
 * stream bounds into the fanout. Other threads steer it through atomics: a deadline that
 * libavformat checks while it blocks, and a flag that keeps the deadline from being extended.
 * Whatever ends the reading, the fanout is finished before the relay is marked ended and viewers
 * are woken.
 */
#include "server/live/FlvRelay.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "server/live/FlvStreamParser.h"
#include "server/live/StreamBounds.h"

namespace live {

namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string avError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

constexpr std::size_t kReadSize = 64 * 1024;
// How long sound frames may wait for the next picture before their viewers are told of
// them anyway (a stream whose pictures paused, or a low frame rate).
constexpr auto kSoundHold = std::chrono::milliseconds(50);

}  // namespace

FlvRelay::FlvRelay(std::string sourceUrl, std::string name, FlvFanoutLimits limits, FlvRelayTimeouts timeouts,
                   LiveLogger log, std::function<void(const FlvRelay&)> onTags)
    : sourceUrl_(std::move(sourceUrl)),
      name_(std::move(name)),
      timeouts_(timeouts),
      log_(std::move(log)),
      onTags_(std::move(onTags)),
      fanout_(std::make_unique<FlvFanout>(limits)) {}

// The reading thread uses this object's members, so it is joined before they go. Destroying the
// relay from one of its own callbacks would make that thread join itself.
FlvRelay::~FlvRelay() {
  stop();
  if (thread_.joinable()) thread_.join();
}

void FlvRelay::start() {
  static std::once_flag networkReady;
  std::call_once(networkReady, [] { avformat_network_init(); });
  // Both times are set before the thread starts: with the deadline still 0 the first interruption
  // check would give up at once, and silentFor() would count from the clock's epoch.
  extendDeadline(timeouts_.firstData);
  lastDataNs_.store(nowNs());
  thread_ = std::thread([this] { run(); });
}

void FlvRelay::finishWithin(std::chrono::milliseconds grace) {
  const std::int64_t limit = nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(grace).count();
  std::int64_t current = deadlineNs_.load();
  // Lowers the deadline but never raises it: one 30 s away with a grace of 2 s becomes 2 s, while
  // the 0 left by stop() stays. A failed exchange reloads `current`, so the comparison is made
  // afresh.
  while (current > limit && !deadlineNs_.compare_exchange_weak(current, limit)) {
  }
  stopping_.store(true);
}

void FlvRelay::stop() {
  // Set before the deadline, so that a read interrupted by the 0 finds the flag and reports
  // "stopped" rather than a timeout.
  stopping_.store(true);
  deadlineNs_.store(0);
}

bool FlvRelay::watch() {
  std::lock_guard lock(watchMutex_);
  if (stopping_.load() || ended_.load()) return false;
  ++watchers_;
  return true;
}

bool FlvRelay::unwatch() {
  std::lock_guard lock(watchMutex_);
  // With two watchers the first call leaves one and returns false, and the second stops the relay.
  // stop() runs under the lock, so a concurrent watch() is either counted before this or sees the
  // flag and fails.
  if (watchers_ == 0 || --watchers_ > 0) return false;
  stop();
  return true;
}

void FlvRelay::extendDeadline(std::chrono::milliseconds from) {
  // Once stopping, the deadline only moves closer.
  if (stopping_.load()) return;
  deadlineNs_.store(nowNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(from).count());
}

std::chrono::nanoseconds FlvRelay::silentFor() const { return std::chrono::nanoseconds(nowNs() - lastDataNs_.load()); }

int FlvRelay::interrupted(void* self) {
  return nowNs() > static_cast<FlvRelay*>(self)->deadlineNs_.load() ? 1 : 0;
}

void FlvRelay::run() {
  AVIOInterruptCB interrupt{&FlvRelay::interrupted, this};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "rtmp_live", "live", 0);
  av_dict_set(&options, "rtmp_buffer", "100", 0);
  AVIOContext* io = nullptr;
  int rc = avio_open2(&io, sourceUrl_.c_str(), AVIO_FLAG_READ, &interrupt, &options);
  av_dict_free(&options);
  std::string reason, refused;
  if (rc < 0) {
    reason = rc == AVERROR_EXIT ? (stopping_.load() ? "stopped" : "no data from " + sourceUrl_ + " in time")
                                : "could not open " + sourceUrl_ + ": " + avError(rc);
  } else {
    FlvStreamParser parser;
    std::vector<std::uint8_t> buffer(kReadSize);
    FlvFanout& fanout = *fanout_;
    // Viewers are told of new tags when a picture (or anything but sound) comes: sound
    // frames, about 47 a second, ride along with the next picture instead of costing every
    // viewer a write of their own. A stream that has shown no picture is told of each.
    std::size_t tags = 0;
    bool urgent = false, videoSeen = false;
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    StreamGuard guard;
    std::string refusal;
    const auto onTag = [&](const FlvStreamParser::Tag& tag) {
      // feed() goes on through the rest of its bytes after a refusal, so this drops the tags that
      // follow in the same read.
      if (!refusal.empty()) return;
      bool skip = false;
      refusal = guard.check(tag.type, tag.body, &skip);
      if (!refusal.empty() || skip) return;
      fanout.append(tag.type, tag.timestampMs, tag.body);
      ++tags;
      if (tag.type == kFlvVideoTag) videoSeen = true;
      if (tag.type != kFlvAudioTag) urgent = true;
    };
    for (;;) {
      const int n = avio_read_partial(io, buffer.data(), static_cast<int>(buffer.size()));
      if (n > 0) {
        extendDeadline(timeouts_.idle);
        lastDataNs_.store(nowNs());
        tags = 0;
        urgent = false;
        const bool ok = parser.feed({buffer.data(), static_cast<std::size_t>(n)}, onTag);
        if (tags > 0) {
          const auto now = std::chrono::steady_clock::now();
          if (!heldSince) heldSince = now;
          // Once a picture has been seen, a sound batch at 0 ms starts the hold, one at 30 ms
          // keeps waiting, and one at 60 ms wakes the viewers.
          if (urgent || !videoSeen || now - *heldSince >= kSoundHold) {
            heldSince.reset();
            if (onTags_) onTags_(*this);
          }
        }
        if (!refusal.empty()) {
          refused = refusal;
          reason = "the stream leaves the bounds: " + refusal;
          break;
        }
        if (!ok) {
          reason = "bad stream from " + sourceUrl_ + ": " + parser.error();
          break;
        }
      } else if (n == AVERROR_EOF) {
        reason = "source ended";
        break;
      } else if (n == AVERROR_EXIT) {
        reason = stopping_.load() ? "stopped" : "no data from " + sourceUrl_ + " in time";
        break;
      } else if (n < 0) {
        reason = stopping_.load() ? "stopped" : "read from " + sourceUrl_ + " failed: " + avError(n);
        break;
      }
    }
    avio_closep(&io);
  }
  // A failed open comes here too, so viewers get an end even when no tag arrived. Sound still held
  // is announced by the last onTags_ call.
  fanout_->finish();
  ended_.store(true);
  if (onTags_) onTags_(*this);
  if (log_) log_("relay " + name_ + " ended: " + reason);
  if (!refused.empty() && onRefused_) onRefused_(refused);
}

}  // namespace live
