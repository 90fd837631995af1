#pragma once
// The tags of one live broadcast, shared by all of its viewers. It keeps the latest
// metadata and sequence headers, the tags since the latest start point (a video key frame;
// while the stream has shown no video, the latest audio frame) as the cache of the last
// group of pictures, and each viewer's place in what follows. Each tag is stored once,
// serialised as the HTTP chunk that carries it (FlvChunk), and handed to viewers by
// reference, so one copy is written to every viewer.
//
// A new viewer gets a preamble (FLV header, metadata stamped 0, AVC and AAC configuration
// stamped with the start point's time) followed by the cached group of pictures, so its
// first picture decodes at once, then live tags. Script data other than onMetaData is
// left out. A viewer that falls more than `viewerLagBytes` behind the newest tag (counted
// from what it has taken), or has not taken a tag that arrived more than `viewerLagTime` ago,
// is dropped; a group of pictures longer than `gopCacheBytes` is
// not cached (new viewers wait for the next key frame). So the memory held is bounded by
// the larger of the two limits plus one tag, however many viewers watch and however slowly
// they read (each tag counted as at least kMinTagCost bytes, and handed over at most
// kMaxTakeChunks at a time, so a flood of tiny tags is bounded as well). Nothing here
// waits: the viewer's writer takes what is new when told that tags came.
//
// Thread-safe: one producer appends (the relay's reader thread), viewers are served by
// their writer's thread; every call takes the one lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "server/live/FlvChunk.h"
#include "server/live/FlvFormat.h"

namespace live {

struct FlvFanoutLimits {
  std::size_t gopCacheBytes = 4u << 20;
  std::size_t viewerLagBytes = 8u << 20;
  // A viewer that has not taken a tag that came this long ago is dropped too: one that
  // reads nothing, or too slowly to follow the stream, is let go within this time.
  std::chrono::milliseconds viewerLagTime{10000};
  // The time tags arrive at; the steady clock when empty (tests set their own).
  std::function<std::chrono::steady_clock::time_point()> clock;
};

struct FlvFanoutStats {
  std::size_t viewers = 0;
  std::uint64_t viewersDropped = 0;
  std::uint64_t tagsAppended = 0;
  std::uint64_t tagsIgnored = 0;      // tags the relay does not pass on (not understood, other script data)
  std::size_t bufferedBytes = 0;      // tag bytes held now (cache and the slowest viewer's backlog)
  std::size_t peakBufferedBytes = 0;  // the most ever held at once
  std::size_t cachedGopBytes = 0;     // bytes from the current start point to the newest tag
  bool ended = false;
};

class FlvFanout {
 public:
  using ChunkRef = std::shared_ptr<const FlvChunk>;
  using ViewerId = std::uint64_t;
  enum class TakeStatus : std::uint8_t {
    Unknown = 0,
    Data,     // `out` got chunks
    Waiting,  // nothing new yet
    Ended,    // the stream is over and the viewer has had all of it
    Dropped,  // the viewer fell too far behind and was let go
  };

  // What one tag costs at the least in the cache and lag bounds: holding it (its entry, its
  // chunk, a viewer's place in it) costs about this much however small it is, so a flood of
  // tiny tags is bounded by count as well as by bytes.
  static constexpr std::size_t kMinTagCost = 128;
  // The most chunks one take hands a viewer; it takes the rest once these are written.
  static constexpr std::size_t kMaxTakeChunks = 512;

  explicit FlvFanout(FlvFanoutLimits limits = {});

  // Producer: stores one tag as read from the source (type, time stamp, body).
  void append(std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body);
  // Producer: no more tags. Viewers get what they have not had yet, then Ended.
  void finish();

  ViewerId addViewer();
  void removeViewer(ViewerId viewer);
  // Appends to `out` the chunks the viewer has not had yet (first its preamble and the
  // cached group), at most kMaxTakeChunks of the tags, without waiting. What it takes counts
  // as had: take again once written.
  TakeStatus take(ViewerId viewer, std::vector<ChunkRef>& out);
  // Moves to `out` the viewers dropped since the last call, so that their writer can let
  // them go even while their sockets are full.
  void takeDropped(std::vector<ViewerId>& out);

  const FlvFanoutLimits& limits() const { return limits_; }
  FlvFanoutStats stats() const;

  // The newest video key frame as received (its tag body) with the AVC configuration it
  // decodes with, and its number among the key frames so far (from 1), so that a reader
  // can tell a new one from the one it has had. Nullopt before the first key frame.
  struct KeyFrame {
    Bytes videoConfig;
    ChunkRef tag;
    std::uint64_t number = 0;
    // The tag's body inside its chunk.
    std::span<const std::uint8_t> body() const;
  };
  std::optional<KeyFrame> latestKeyFrame() const;

 private:
  struct Entry {
    ChunkRef tag;
    std::uint64_t offset;  // FLV bytes appended before this tag
    std::uint32_t timestampMs;
    std::chrono::steady_clock::time_point arrived;
  };
  struct Viewer {
    bool started = false;
    bool dropped = false;
    std::uint64_t cursor = 0;  // sequence number of the next tag to hand over
  };

  void push(std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body);
  std::uint64_t headSeq() const { return firstSeq_ + log_.size(); }
  std::uint64_t offsetOf(std::uint64_t seq) const;
  void startViewer(Viewer& viewer, std::vector<ChunkRef>& out);
  void dropLaggards();
  void trim();

  // Lag checks and trimming run when this many bytes came since the last, or this long
  // passed (less for small limits).
  static constexpr std::uint64_t kSweepBytes = 64 * 1024;
  static constexpr auto kSweepEvery = std::chrono::milliseconds(10);
  static constexpr std::size_t kTrimOnLeaveBelow = 64;

  const FlvFanoutLimits limits_;
  std::uint64_t sweptOffset_ = 0;
  std::chrono::steady_clock::time_point sweptAt_{};
  mutable std::mutex mutex_;
  std::deque<Entry> log_;
  std::uint64_t firstSeq_ = 0;
  std::uint64_t headOffset_ = 0;
  std::optional<std::uint64_t> startSeq_;
  Bytes metadata_, videoConfig_, audioConfig_;
  bool audioSeen_ = false;
  bool videoSeen_ = false;
  bool ended_ = false;
  std::unordered_map<ViewerId, Viewer> viewers_;
  std::vector<ViewerId> newlyDropped_;
  ViewerId nextViewer_ = 1;
  FlvFanoutStats counters_;
  ChunkRef keyFrameTag_;
  Bytes keyFrameConfig_;
  std::uint64_t keyFrames_ = 0;
};

}  // namespace live
