#include "server/live/FlvFanout.h"

#include <algorithm>

namespace live {

FlvFanout::FlvFanout(FlvFanoutLimits limits) : limits_(limits) {}

void FlvFanout::append(std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body) {
  const FlvTagKind kind = classifyFlvTag(type, body);
  std::lock_guard lock(mutex_);
  if (ended_) return;
  const bool firstVideo = !videoSeen_ && (kind == FlvTagKind::VideoConfig || kind == FlvTagKind::VideoKeyFrame ||
                                          kind == FlvTagKind::VideoFrame || kind == FlvTagKind::VideoEndOfSequence);
  if (firstVideo) {
    // Audio frames stop being start points: from now on a viewer needs a key frame.
    videoSeen_ = true;
    startSeq_.reset();
  }
  switch (kind) {
    case FlvTagKind::Unknown:
    case FlvTagKind::Script:
      // Other script data (nginx's |RtmpSampleAccess, cue points) would show up as a data
      // stream in players.
      ++counters_.tagsIgnored;
      return;
    case FlvTagKind::Metadata: {
      // Stamped 0: demuxers take script data at any other time for a subtitle stream.
      const auto inner = unwrapSetDataFrame(body);
      metadata_.assign(inner.begin(), inner.end());
      push(type, 0, inner);
      break;
    }
    case FlvTagKind::VideoConfig:
      // New parameter sets make the cached pictures undecodable with the new configuration.
      if (!std::equal(body.begin(), body.end(), videoConfig_.begin(), videoConfig_.end())) {
        videoConfig_.assign(body.begin(), body.end());
        startSeq_.reset();
      }
      push(type, timestampMs, body);
      break;
    case FlvTagKind::VideoKeyFrame: {
      const std::uint64_t before = counters_.tagsAppended;
      push(type, timestampMs, body);
      startSeq_ = headSeq() - 1;
      if (counters_.tagsAppended != before) {
        keyFrameTag_ = log_.back().tag;  // shared with the log: no copy
        if (keyFrameConfig_ != videoConfig_) keyFrameConfig_ = videoConfig_;
        ++keyFrames_;
      }
      break;
    }
    case FlvTagKind::AudioConfig:
      audioSeen_ = true;
      audioConfig_.assign(body.begin(), body.end());
      push(type, timestampMs, body);
      break;
    case FlvTagKind::AudioFrame:
      audioSeen_ = true;
      push(type, timestampMs, body);
      if (!videoSeen_) startSeq_ = headSeq() - 1;
      break;
    case FlvTagKind::VideoFrame:
    case FlvTagKind::VideoEndOfSequence:
      push(type, timestampMs, body);
      break;
  }
  if (startSeq_ && headOffset_ - offsetOf(*startSeq_) > limits_.gopCacheBytes) startSeq_.reset();
  // Visiting every viewer costs as much as they are many: done once a while, not for each
  // tag, so a publisher's flood of tiny tags costs each tag little however many watch.
  const auto now = limits_.clock ? limits_.clock() : std::chrono::steady_clock::now();
  const std::uint64_t slack = std::min<std::uint64_t>(
      {kSweepBytes, limits_.viewerLagBytes / 16, limits_.gopCacheBytes / 16});
  if (headOffset_ - sweptOffset_ >= slack || now - sweptAt_ >= kSweepEvery) {
    sweptOffset_ = headOffset_;
    sweptAt_ = now;
    dropLaggards();
    trim();
  }
}

void FlvFanout::finish() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

FlvFanout::ViewerId FlvFanout::addViewer() {
  std::lock_guard lock(mutex_);
  const ViewerId id = nextViewer_++;
  viewers_.emplace(id, Viewer{});
  return id;
}

void FlvFanout::removeViewer(ViewerId viewer) {
  std::lock_guard lock(mutex_);
  viewers_.erase(viewer);
  // With many viewers the next sweep lets go of what this one held: trimming here would
  // visit every viewer for each that leaves, and thousands leave at once when dropped.
  if (viewers_.size() < kTrimOnLeaveBelow) trim();
}

FlvFanout::TakeStatus FlvFanout::take(ViewerId id, std::vector<ChunkRef>& out) {
  std::lock_guard lock(mutex_);
  const auto it = viewers_.find(id);
  if (it == viewers_.end()) return TakeStatus::Dropped;
  Viewer& v = it->second;
  if (v.dropped) return TakeStatus::Dropped;
  const std::size_t before = out.size();
  if (!v.started && startSeq_) startViewer(v, out);
  if (v.started && v.cursor < headSeq()) {
    // A batch at a time: a group of pictures of many tiny tags would otherwise queue one
    // piece per tag for every viewer at once.
    const std::uint64_t end = std::min<std::uint64_t>(headSeq(), v.cursor + kMaxTakeChunks);
    for (std::uint64_t seq = v.cursor; seq < end; ++seq) out.push_back(log_[seq - firstSeq_].tag);
    v.cursor = end;
    // Tags every viewer has had go at the next append: trimming here would visit every
    // viewer for each one that takes.
  }
  if (out.size() > before) return TakeStatus::Data;
  return ended_ ? TakeStatus::Ended : TakeStatus::Waiting;
}

void FlvFanout::takeDropped(std::vector<ViewerId>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), newlyDropped_.begin(), newlyDropped_.end());
  newlyDropped_.clear();
}

FlvFanoutStats FlvFanout::stats() const {
  std::lock_guard lock(mutex_);
  FlvFanoutStats s = counters_;
  s.viewers = viewers_.size();
  s.bufferedBytes = log_.empty() ? 0 : headOffset_ - log_.front().offset;
  s.cachedGopBytes = startSeq_ ? headOffset_ - offsetOf(*startSeq_) : 0;
  s.ended = ended_;
  return s;
}

std::span<const std::uint8_t> FlvFanout::KeyFrame::body() const {
  if (!tag) return {};
  const auto flv = tag->flv();
  if (flv.size() < kFlvTagHeaderSize + kFlvTagTrailerSize) return {};
  return flv.subspan(kFlvTagHeaderSize, flv.size() - kFlvTagHeaderSize - kFlvTagTrailerSize);
}

std::optional<FlvFanout::KeyFrame> FlvFanout::latestKeyFrame() const {
  std::lock_guard lock(mutex_);
  if (!keyFrameTag_) return std::nullopt;
  return KeyFrame{keyFrameConfig_, keyFrameTag_, keyFrames_};
}

void FlvFanout::push(std::uint8_t type, std::uint32_t timestampMs, std::span<const std::uint8_t> body) {
  auto tag = FlvChunk::tag(type, timestampMs, body);
  if (!tag) {
    ++counters_.tagsIgnored;
    return;
  }
  // Counted at what holding it costs at the least, so that the bounds in bytes bound the
  // number of tags too.
  const std::uint64_t size = std::max<std::uint64_t>(tag->flv().size(), kMinTagCost);
  log_.push_back(Entry{std::move(tag), headOffset_, timestampMs,
                       limits_.clock ? limits_.clock() : std::chrono::steady_clock::now()});
  headOffset_ += size;
  ++counters_.tagsAppended;
}

std::uint64_t FlvFanout::offsetOf(std::uint64_t seq) const {
  return seq >= headSeq() ? headOffset_ : log_[seq - firstSeq_].offset;
}

void FlvFanout::startViewer(Viewer& viewer, std::vector<ChunkRef>& out) {
  const std::uint32_t ts = log_[*startSeq_ - firstSeq_].timestampMs;
  Bytes preamble = flvFileHeader(audioSeen_, videoSeen_);
  if (!metadata_.empty()) appendFlvTag(preamble, kFlvScriptTag, 0, metadata_);
  if (!videoConfig_.empty()) appendFlvTag(preamble, kFlvVideoTag, ts, videoConfig_);
  if (!audioConfig_.empty()) appendFlvTag(preamble, kFlvAudioTag, ts, audioConfig_);
  out.push_back(FlvChunk::bytes(preamble));
  viewer.started = true;
  viewer.cursor = *startSeq_;
}

void FlvFanout::dropLaggards() {
  if (log_.empty()) return;
  // Tags that came before this have waited too long for whoever has not taken them.
  const auto tooOld = log_.back().arrived - limits_.viewerLagTime;
  for (auto& [id, v] : viewers_) {
    if (!v.started || v.dropped) continue;
    const bool behind = v.cursor < headSeq() && log_[v.cursor - firstSeq_].arrived < tooOld;
    if (behind || headOffset_ - offsetOf(v.cursor) > limits_.viewerLagBytes) {
      v.dropped = true;
      newlyDropped_.push_back(id);
      ++counters_.viewersDropped;
    }
  }
}

void FlvFanout::trim() {
  std::uint64_t keep = startSeq_ ? *startSeq_ : headSeq();
  for (const auto& [id, v] : viewers_) {
    if (v.started && !v.dropped) keep = std::min(keep, v.cursor);
  }
  while (firstSeq_ < keep && !log_.empty()) {
    log_.pop_front();
    ++firstSeq_;
  }
  const std::size_t held = log_.empty() ? 0 : headOffset_ - log_.front().offset;
  counters_.peakBufferedBytes = std::max(counters_.peakBufferedBytes, held);
}

}  // namespace live
