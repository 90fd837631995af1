/*
 * Drives the process-wide publisher on behalf of one broadcast. The constructor creates the
 * publisher, remembers its id, sets the stream parameters and connects; afterwards each frame gets
 * a stream-relative time from streamTimestamp and goes to publisher_write_frame. Audio and video
 * keep separate start and last times, while the picture size, bit rate and frame rate are shared
 * by both paths. The stored id ties reconnect and closeStreamer to the publisher created here,
 * even after another has taken its place.
 */
#include "streaming/publisher/KWLRTMPStreamerInterface.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <cstring>

#include "platform/foundation/Log.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/Publisher.h"

// With start 1000, the readings 1000, 1000 and 1040 give 0, 1 and 40. The unsigned subtraction
// also survives a wrap of the clock: start 0xFFFFFFF0 and reading 0x10 give 32. A `last` of -1
// lets the first packet be at 0.
std::uint32_t KWLRTMPStreamerInterface::streamTimestamp(std::uint32_t reading, std::uint32_t start,
                                                        std::int64_t& last) {
  // The difference of two readings taken within 2^31 ms of each other, with its sign: a
  // packet read just before the start (audio captured while the publisher was being
  // made) is at 0, not 49 days on.
  const auto difference = static_cast<std::int32_t>(reading - start);
  std::int64_t value = difference < 0 ? 0 : difference;
  if (last >= 0 && value <= last) value = last + 1;
  last = value;
  return static_cast<std::uint32_t>(value);
}

KWLRTMPStreamerInterface::KWLRTMPStreamerInterface(const std::string& url, std::int32_t audioRate,
                                                   std::int32_t videoWidth, std::int32_t videoHeight,
                                                   std::int32_t videoRate, std::int64_t videoFrameRate,
                                                   float /*rtmpTimeout*/,
                                                   std::weak_ptr<StreamingCallbackListener> /*callbackListener*/) {
  // Created and numbered in one go, so that the number is this publisher's.
  publisher_inspect([this](FlvRtmpPublisher*) {
    publisher_create();
    publisherId_ = publisher_id();
  });
  videoHeight_ = videoHeight;
  videoWidth_ = videoWidth;
  videoBitrate_ = videoRate;
  videoFrameRate_ = static_cast<std::int32_t>(videoFrameRate);
  startAudioTimestamp_ = KWLCurrentTime::currentMiliseonds();
  startVideoTimestamp_ = KWLCurrentTime::currentMiliseonds();
  // Parameters are set before connecting, so they are in place when the connection's onMetaData
  // and sequence headers are built.
  publisher_set_video_params(videoWidth_, videoHeight_, videoFrameRate_, videoBitrate_);
  if (audioRate > 0 && !publisher_set_audio_params(audioRate, 1)) {
    foundation::logWarning("KWLRTMPStreamerInterface", "audio rate without an AAC frequency index; 44100 announced");
  }
  url_ = url;
  // A failed connection does not fail construction: the publisher and the URL stay, so reconnect
  // can try again.
  connected_ = publisher_connect(url_.c_str()) == 1;
}

bool KWLRTMPStreamerInterface::reconnect() {
  bool connected = false;
  publisher_inspect([&](FlvRtmpPublisher* publisher) {
    // Refuses when there is no publisher, when closeStreamer has zeroed the id, or when the
    // current publisher has another id. Check and connection share one publisher_inspect call, so
    // no other interface can replace the publisher between them.
    if (!publisher || publisherId_ == 0 || publisher_id() != publisherId_) return;
    if (publisher->isConnected()) {
      connected = true;
      return;
    }
    // A new connection starts with onMetaData and the sequence headers.
    publisher_set_video_params(videoWidth_, videoHeight_, videoFrameRate_, videoBitrate_);
    connected = publisher_connect(url_.c_str()) == 1;
  });
  connected_ = connected;
  return connected;
}

bool KWLRTMPStreamerInterface::updateSPSAndPPS(std::uint8_t* sps, std::int32_t spsLength, std::uint8_t* pps,
                                               std::int32_t ppsLength, std::int32_t /*orientation*/) {
  if (!sps || !pps || spsLength <= 0 || ppsLength <= 0) return false;
  // The sum is taken in 64 bits so that two large lengths cannot overflow. The 8 covers both start
  // codes, which leaves 1,016 bytes for the sets. The test precedes the header rewrites, so
  // refused buffers stay as they were.
  if (static_cast<std::int64_t>(spsLength) + ppsLength + 8 > kSpsAndPpsSize) {
    foundation::logWarning("KWLRTMPStreamerInterface", "parameter sets refused: longer than the 1024-byte buffer");
    return false;
  }
  if (sps[0] == 0x27) sps[0] = 0x67;
  if (pps[0] == 0x28) pps[0] = 0x68;
  static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
  std::uint8_t* p = spsAndPPS_;
  std::memcpy(p, kStartCode, 4);
  std::memcpy(p + 4, sps, static_cast<std::size_t>(spsLength));
  p += 4 + spsLength;
  std::memcpy(p, kStartCode, 4);
  std::memcpy(p + 4, pps, static_cast<std::size_t>(ppsLength));
  publisher_set_sps_pps(spsAndPPS_, spsLength + ppsLength + 8);
  return true;
}

bool KWLRTMPStreamerInterface::writeVideoData(const std::uint8_t* data, std::int32_t size, std::int32_t videoWidth,
                                              std::int32_t videoHeight, bool keyframe, std::uint32_t timestamp) {
  if (!data) return false;
  // The size is kept because later audio and packet writes pass it on as well.
  videoWidth_ = videoWidth;
  videoHeight_ = videoHeight;
  // The stream time advances before the send, so a frame that is not sent still uses up its time
  // and the next one lies after it.
  const std::uint32_t relative = streamTimestamp(timestamp, startVideoTimestamp_, lastVideoRelative_);
  return publisher_write_frame(data, size, 1, keyframe ? 1 : 0, relative, videoWidth_, videoHeight_, videoBitrate_,
                               videoFrameRate_) == 1;
}

bool KWLRTMPStreamerInterface::writeAudioPacket(const RT_AVPachet* packet, AVCodecContext* /*audioCodecContext*/,
                                                AVCodecContext* /*videoCodecContext*/, std::uint32_t timestamp) {
  if (!packet || !packet->data()) return false;
  return writeAudioData(packet->data(), packet->size(), timestamp);
}

bool KWLRTMPStreamerInterface::writeAudioData(const std::uint8_t* data, std::int32_t size, std::uint32_t timestamp) {
  if (!data) return false;
  const std::uint32_t relative = streamTimestamp(timestamp, startAudioTimestamp_, lastAudioRelative_);
  return publisher_write_frame(data, size, 0, 0, relative, videoWidth_, videoHeight_, videoBitrate_,
                               videoFrameRate_) == 1;
}

KWLRTMPStreamerInterface::~KWLRTMPStreamerInterface() { closeStreamer(); }

bool KWLRTMPStreamerInterface::writeVideoPacket(AVPacket* packet, AVCodecContext* /*audioCodecContext*/,
                                                AVCodecContext* /*videoCodecContext*/) {
  if (!packet || !packet->data || packet->size <= 0) return false;
  // Length-prefixed units to Annex-B: a start code in place of each length.
  const auto size = static_cast<std::size_t>(packet->size);
  // Start code and length prefix are both 4 bytes, so the copy has exactly the packet's size and
  // each unit keeps its offset.
  packetScratch_.resize(size);
  std::size_t offset = 0;
  while (offset < size) {
    if (size - offset < 4) return false;
    const std::uint8_t* p = packet->data + offset;
    const std::size_t length = static_cast<std::size_t>(p[0]) << 24 | static_cast<std::size_t>(p[1]) << 16 |
                               static_cast<std::size_t>(p[2]) << 8 | p[3];
    // The check above keeps this subtraction from wrapping. In a 15-byte packet, lengths 5 and 2
    // end at offsets 9 and 15; a second length of 3 would be refused. A malformed packet returns
    // before any time is consumed.
    if (length == 0 || length > size - offset - 4) return false;
    static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(packetScratch_.data() + offset, kStartCode, 4);
    std::memcpy(packetScratch_.data() + offset + 4, p + 4, length);
    offset += 4 + length;
  }
  const auto ms = static_cast<std::uint32_t>(packet->pts);
  // Maps the encoder's clock onto the media clock: a first time stamp of 500 written at reading
  // 10000 gives origin 9500, so a packet stamped 540 counts as read at 10040. Unsigned wrap
  // cancels out when the time stamp is added back.
  if (!packetClockOrigin_) packetClockOrigin_ = KWLCurrentTime::currentMiliseonds() - ms;
  const std::uint32_t relative = streamTimestamp(*packetClockOrigin_ + ms, startVideoTimestamp_, lastVideoRelative_);
  const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  return publisher_write_frame(packetScratch_.data(), static_cast<std::int32_t>(size), 1, key ? 1 : 0, relative,
                               videoWidth_, videoHeight_, videoBitrate_, videoFrameRate_) == 1;
}

void KWLRTMPStreamerInterface::closeStreamer() {
  // Zeroing the id makes a second close, such as the destructor's after an explicit one, do
  // nothing.
  if (publisherId_ == 0) return;
  publisher_close_id(publisherId_);
  publisherId_ = 0;
}
