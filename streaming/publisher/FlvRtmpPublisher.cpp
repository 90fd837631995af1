#include "streaming/publisher/FlvRtmpPublisher.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/media/AnnexB.h"
#include "streaming/publisher/FlvTags.h"
#include "streaming/publisher/RtmpConnect.h"

namespace {
constexpr const char* kLog = "FlvRtmpPublisher";
constexpr int kTypeSetChunkSize = 1;
constexpr int kTypeAudio = 8;
constexpr int kTypeVideo = 9;
constexpr int kTypeData = 18;
constexpr int kChannelControl = 2;
constexpr int kChannelMedia = 4;
}  // namespace

FlvRtmpPublisher::FlvRtmpPublisher() {
  rtmp_ = RTMP_Alloc();
  if (rtmp_) RTMP_Init(rtmp_);
  RTMPPacket_Reset(&videoPacket_);
  RTMPPacket_Reset(&audioPacket_);
  RTMPPacket_Alloc(&videoPacket_, kBodySize);
  RTMPPacket_Alloc(&audioPacket_, kBodySize);
  nalBuffer_ = static_cast<std::uint8_t*>(std::malloc(kBodySize));
  audioBuffer_ = static_cast<std::uint8_t*>(std::malloc(kBodySize));
}

FlvRtmpPublisher::~FlvRtmpPublisher() {
  if (rtmp_) {
    RTMP_Close(rtmp_);
    RTMP_Free(rtmp_);
  }
  std::free(nalBuffer_);
  std::free(audioBuffer_);
  RTMPPacket_Free(&videoPacket_);
  RTMPPacket_Free(&audioPacket_);
}

bool FlvRtmpPublisher::isConnected() const { return rtmp_ && RTMP_IsConnected(rtmp_); }

int FlvRtmpPublisher::connectUrl(const char* url) {
  if (!url || !*url) return 0;
  const std::size_t length = strnlen(url, kUrlSize);
  if (length >= static_cast<std::size_t>(kUrlSize)) {
    foundation::logError(kLog, "push URL refused: longer than 511 bytes");
    return 0;
  }
  if (isConnected()) {
    // The library keeps pointers into url_ while connected; the new URL is used at the
    // next reconnection.
    std::memcpy(url_, url, length + 1);
    return 0;
  }
  std::memcpy(url_, url, length + 1);
  return openSession();
}

int FlvRtmpPublisher::openSession() {
  if (isConnected()) return 1;
  if (!rtmp_) {
    rtmp_ = RTMP_Alloc();
    if (!rtmp_) return 0;
  } else if (sessionUsed_) {
    RTMP_Close(rtmp_);  // frees what the last session allocated before it is re-initialised
  }
  RTMP_Init(rtmp_);
  sessionUsed_ = true;
  if (!RTMP_SetupURL(rtmp_, url_)) {
    foundation::logError(kLog, "push URL not understood");
    return 0;
  }
  rtmp_->Link.timeout = kConnectTimeoutS;
  rtmp_->Link.lFlags |= RTMP_LF_LIVE;
  // The library's receive cache stays at its built-in 16 KiB (RTMP_BUFFER_CACHE_SIZE):
  // a publisher only ever reads the server's short replies, so a larger one buys nothing.
  RTMP_EnableWrite(rtmp_);
  // The whole attempt (name lookup, TCP connection, handshake, connect and publish) ends
  // by one deadline, so a peer that drops connection requests or never answers holds the
  // caller, and the publisher's mutex, no longer than the time-out.
  const auto deadline = std::chrono::steady_clock::now() + connectTimeout_;
  RtmpSocketOptions options;
  options.ioTimeoutS = kConnectTimeoutS;
  options.minimumBufferBytes = kSocketBufferBytes;
  if (!rtmpConnectWithin(rtmp_, deadline, options)) {
    foundation::logError(kLog, "the push server did not accept the stream in time");
    RTMP_Close(rtmp_);
    return 0;
  }
  rtmp_->m_outChunkSize = kChunkSize;
  std::uint8_t* body = reinterpret_cast<std::uint8_t*>(videoPacket_.m_body);
  flv_write_u32_be(body, body + 4, static_cast<std::uint32_t>(kChunkSize));
  videoPacket_.m_nInfoField2 = 0;
  if (!sendPacket(videoPacket_, kTypeSetChunkSize, kChannelControl, 0, 4)) return 0;
  return 1;
}

int FlvRtmpPublisher::sendPacket(RTMPPacket& packet, int type, int channel, std::uint32_t timestamp,
                                 std::uint32_t bodySize) {
  packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
  packet.m_packetType = static_cast<std::uint8_t>(type);
  packet.m_nChannel = channel;
  packet.m_nTimeStamp = timestamp;
  packet.m_hasAbsTimestamp = 0;
  packet.m_nInfoField2 = type == kTypeSetChunkSize ? 0 : rtmp_->m_stream_id;
  packet.m_nBodySize = bodySize;
  const bool sent = RTMP_SendPacket(rtmp_, &packet, 0) != 0;
  if (observer_) {
    observer_(type, channel, timestamp,
              {reinterpret_cast<const std::uint8_t*>(packet.m_body), static_cast<std::size_t>(bodySize)}, sent);
  }
  return sent ? 1 : 0;
}

int FlvRtmpPublisher::setVideoParams(std::int32_t width, std::int32_t height, std::int32_t frameRate,
                                     std::int32_t bitRate) {
  width_ = width;
  height_ = height;
  frameRate_ = frameRate;
  bitRate_ = bitRate;
  headersSent_ = 0;
  return 1;
}

int FlvRtmpPublisher::setAudioParams(std::int32_t sampleRate, std::int32_t channels) {
  if (flv::aacSampleRateIndex(sampleRate) < 0 || channels < 1 || channels > 2) return 0;
  if (sampleRate != audioSampleRate_ || channels != audioChannels_) headersSent_ = 0;
  audioSampleRate_ = sampleRate;
  audioChannels_ = channels;
  return 1;
}

namespace {
// Copies the SPS and PPS at the front of 00 00 00 01 SPS 00 00 00 01 PPS into `sps` and
// `pps` (each kParameterSetSize bytes); their lengths, 0 for a set missing or too long.
void splitParameterSets(const std::uint8_t* data, std::size_t size, std::uint8_t* sps, std::int32_t& spsLength,
                        std::uint8_t* pps, std::int32_t& ppsLength) {
  spsLength = 0;
  ppsLength = 0;
  std::size_t codeLength = 0;
  if (media::findAnnexBStartCode(data, size, 0, &codeLength) == 0 && codeLength > 0) {
    data += codeLength;
    size -= codeLength;
  }
  for (int wanted : {7, 8}) {
    if (size == 0 || (data[0] & 0x1F) != wanted) return;
    const std::size_t next = media::findAnnexBStartCode(data, size, 0, &codeLength);
    const std::size_t unit = std::min(next, size);
    if (unit > static_cast<std::size_t>(FlvRtmpPublisher::kParameterSetSize)) return;
    std::memcpy(wanted == 7 ? sps : pps, data, unit);
    (wanted == 7 ? spsLength : ppsLength) = static_cast<std::int32_t>(unit);
    if (next >= size) return;
    data += next + codeLength;
    size -= next + codeLength;
  }
}
}  // namespace

void FlvRtmpPublisher::setSpsPps(const std::uint8_t* data, std::int32_t length) {
  parseAnnexB(data, length);
  nalLength_ = 0;  // a parameter-set buffer stages no frame
  // The sets are also kept aside as the latest delivered: the encoder hands them over
  // just before each key frame, and a key frame of a new size, which empties the caches,
  // takes them up (writeFrame). Otherwise a turn of the device (a new encoder at the new
  // size) would leave every write failing until the encoder's next key frame, 2 s later.
  if (!data || length <= 0) return;
  std::int32_t spsLength = 0, ppsLength = 0;
  splitParameterSets(data, static_cast<std::size_t>(length), deliveredSps_, spsLength, deliveredPps_, ppsLength);
  deliveredSpsLength_ = spsLength > 0 && ppsLength > 0 ? spsLength : 0;
  deliveredPpsLength_ = spsLength > 0 && ppsLength > 0 ? ppsLength : 0;
}

void FlvRtmpPublisher::parseAnnexB(const std::uint8_t* data, std::int32_t length) {
  nalLength_ = 0;  // nothing from an earlier frame may go out with this one
  if (!data || length <= 0) return;
  std::size_t size = static_cast<std::size_t>(length);
  if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) {
    data += 3;
    size -= 3;
  } else if (size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1) {
    data += 4;
    size -= 4;
  }
  if (size == 0 || (data[0] & 0x60) == 0) return;  // nal_ref_idc 0: SEI, delimiter, non-reference

  // SPS, then PPS, each cached only while its cache is empty.
  for (int wanted : {7, 8}) {
    if ((data[0] & 0x1F) != wanted) continue;
    std::size_t codeLength = 0;
    const std::size_t next = media::findAnnexBStartCode(data, size, 0, &codeLength);
    std::uint8_t* cache = wanted == 7 ? sps_ : pps_;
    std::int32_t& cacheLength = wanted == 7 ? spsLength_ : ppsLength_;
    if (cacheLength == 0) {
      if (next > static_cast<std::size_t>(kParameterSetSize)) {
        foundation::logWarning(kLog, "parameter set refused: longer than 1024 bytes");
      } else {
        std::memcpy(cache, data, next);
        cacheLength = static_cast<std::int32_t>(next);
      }
    }
    if (next >= size) return;  // nothing follows the parameter set
    data += next + codeLength;
    size -= next + codeLength;
    if (size == 0) return;
  }

  // The rest is the access unit: every NAL unit in it goes out behind its own length.
  isKeyFrame_ = (data[0] & 0x1F) == 5 ? 1 : 0;
  const std::size_t capacity = static_cast<std::size_t>(kBodySize) - flv::kVideoTagHeadSize;
  std::size_t staged = 0;
  bool fits = true;
  media::forEachAnnexBUnit(data, size, [&](const std::uint8_t* unit, std::size_t n) {
    if (staged + 4 + n > capacity) {
      fits = false;
      return false;
    }
    flv_write_u32_be(nalBuffer_ + staged, nalBuffer_ + capacity, static_cast<std::uint32_t>(n));
    std::memcpy(nalBuffer_ + staged + 4, unit, n);
    staged += 4 + n;
    return true;
  });
  if (!fits) {
    foundation::logWarning(kLog, "video frame refused: larger than the 512 KiB packet body");
    return;
  }
  nalLength_ = static_cast<std::int32_t>(staged);
}

int FlvRtmpPublisher::sendHeaders() {
  std::uint8_t* video = reinterpret_cast<std::uint8_t*>(videoPacket_.m_body);
  const std::size_t metadata = flv::buildMetadata(video, kBodySize, width_, height_, frameRate_, bitRate_);
  if (!metadata || !sendPacket(videoPacket_, kTypeData, kChannelMedia, 0, static_cast<std::uint32_t>(metadata))) {
    return 0;
  }
  const std::size_t avc = flv::buildAvcSequenceHeader(video, kBodySize, sps_, static_cast<std::size_t>(spsLength_),
                                                      pps_, static_cast<std::size_t>(ppsLength_));
  if (!avc || !sendPacket(videoPacket_, kTypeVideo, kChannelMedia, 0, static_cast<std::uint32_t>(avc))) return 0;
  std::uint8_t* audio = reinterpret_cast<std::uint8_t*>(audioPacket_.m_body);
  const std::size_t aac = flv::buildAacSequenceHeader(audio, kBodySize, audioSampleRate_, audioChannels_);
  if (!aac || !sendPacket(audioPacket_, kTypeAudio, kChannelMedia, 0, static_cast<std::uint32_t>(aac))) return 0;
  headersSent_ = 1;
  return 1;
}

int FlvRtmpPublisher::writeVideo(const std::uint8_t* data, std::int32_t length, std::int32_t isKeyFrame,
                                 std::uint32_t timestamp) {
  if (!isConnected()) return 0;
  parseAnnexB(data, length);
  isKeyFrame_ = isKeyFrame ? 1 : 0;
  if (headersSent_ == 0) sendHeaders();
  if (headersSent_ != 1 || nalLength_ == 0) return 0;
  std::uint8_t* body = reinterpret_cast<std::uint8_t*>(videoPacket_.m_body);
  flv::writeVideoTagHead(body, isKeyFrame_ == 1);
  std::memcpy(body + flv::kVideoTagHeadSize, nalBuffer_, static_cast<std::size_t>(nalLength_));
  const std::uint32_t bodySize = static_cast<std::uint32_t>(nalLength_) + flv::kVideoTagHeadSize;
  nalLength_ = 0;
  return sendPacket(videoPacket_, kTypeVideo, kChannelMedia, timestamp, bodySize);
}

int FlvRtmpPublisher::writeAudio(std::int32_t length, std::uint32_t timestamp) {
  if (!isConnected()) return 0;
  if (headersSent_ == 0) sendHeaders();
  if (length <= 0 || headersSent_ != 1) return 0;
  std::uint8_t* body = reinterpret_cast<std::uint8_t*>(audioPacket_.m_body);
  flv::writeAudioTagHead(body);
  std::memcpy(body + flv::kAudioTagHeadSize, audioBuffer_, static_cast<std::size_t>(length));
  return sendPacket(audioPacket_, kTypeAudio, kChannelMedia, timestamp,
                    static_cast<std::uint32_t>(length) + flv::kAudioTagHeadSize);
}

int FlvRtmpPublisher::writeFrame(const std::uint8_t* data, std::int32_t length, std::int32_t isVideo,
                                 std::int32_t isKeyFrame, std::uint32_t timestamp, std::int32_t width,
                                 std::int32_t height, std::int32_t bitRate, std::int32_t frameRate) {
  if (!nalBuffer_ || !audioBuffer_ || !videoPacket_.m_body || !audioPacket_.m_body) return 0;
  if (length < 0 || (length > 0 && !data)) return 0;
  if (!isConnected()) {
    headersSent_ = 0;
    if (!openSession()) return 0;
  }
  if (!isVideo) {
    if (length > kBodySize - static_cast<std::int32_t>(flv::kAudioTagHeadSize)) {
      foundation::logWarning(kLog, "audio frame refused: larger than the 512 KiB packet body");
      return 0;
    }
    if (length > 0) std::memcpy(audioBuffer_, data, static_cast<std::size_t>(length));
    return writeAudio(length, timestamp);
  }
  if (isKeyFrame == 1 && (width != width_ || height != height_ || bitRate != bitRate_ || frameRate != frameRate_)) {
    width_ = width;
    height_ = height;
    bitRate_ = bitRate;
    frameRate_ = frameRate;
    // The caches start again from the sets delivered for this key frame, if any came
    // since the last key frame; sets at the front of the frame itself fill them too.
    spsLength_ = deliveredSpsLength_;
    ppsLength_ = deliveredPpsLength_;
    if (spsLength_ > 0) {
      std::memcpy(sps_, deliveredSps_, static_cast<std::size_t>(spsLength_));
      std::memcpy(pps_, deliveredPps_, static_cast<std::size_t>(ppsLength_));
    }
    headersSent_ = 0;
  }
  // Delivered sets belong to the key frame that follows them.
  if (isKeyFrame == 1) deliveredSpsLength_ = deliveredPpsLength_ = 0;
  return writeVideo(data, length, isKeyFrame, timestamp);
}
