/*
 * Pushes audio and video as FLV tags over a librtmp session of its own and can copy some of them
 * to a local file. initWithUrl opens the file and the connection; the write methods then send any
 * headers that are due, followed by the frame. Each tag is laid out in sendBuffer_ by layoutTag
 * and sent from there by sendTag, so the two must run as a pair before the next tag is built.
 * Nothing here takes a lock, so calls on one object must not overlap.
 */
#include "streaming/publisher/LibRtmpStreamer.h"

#include <librtmp/rtmp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/Log.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/publisher/FlvFileTags.h"
#include "streaming/publisher/FlvTags.h"
#include "streaming/publisher/RtmpConnect.h"

namespace {
constexpr const char* kLog = "LibRtmpStreamer";
constexpr int kConnectTimeoutSeconds = 10;
constexpr int kChannelMedia = 4;

// The low five bits hold the H.264 unit type: 0x65 gives 5 (an IDR slice), 0x41 gives 1 and 0x67
// gives 7.
int nalType(std::uint8_t header) { return header & 0x1F; }

std::uint32_t readU32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
}  // namespace

std::unique_ptr<LibRtmpStreamer> LibRtmpStreamer::initWithUrl(const std::string& url, std::int32_t audioRate,
                                                               std::int32_t videoRate, std::int64_t videoFrameRate,
                                                               float, std::weak_ptr<StreamingCallbackListener>) {
  std::unique_ptr<LibRtmpStreamer> s(new LibRtmpStreamer());
  s->startAudioTimestamp_ = KWLCurrentTime::currentMiliseonds();
  s->startVideoTimestamp_ = KWLCurrentTime::currentMiliseonds();
  s->sendBuffer_.resize(kSendBufferSize);
  // The file is opened before the connection is tried, so a failed attempt has already replaced
  // the previous recording.
  s->openLocalFile();
  s->pushURL_.assign(url.begin(), url.end());
  // librtmp parses a writable, zero-terminated string and keeps pointers into it, so the URL lives
  // in a member that must stay unchanged while the session exists.
  s->pushURL_.push_back('\0');
  // Dropping the unique_ptr runs the destructor, which frees the session and closes the file.
  if (!s->connect()) return nullptr;
  s->audioBitRate_ = audioRate;
  s->videoBitRate_ = videoRate;
  s->videoFrameRate_ = videoFrameRate;
  s->videoWidth_ = 0;
  s->videoHeight_ = 0;
  s->frameRateCalculator_.reset();
  return s;
}

LibRtmpStreamer::~LibRtmpStreamer() {
  if (rtmpEngine_) {
    RTMP_Close(rtmpEngine_);
    RTMP_Free(rtmpEngine_);
  }
  if (fileHandle_) std::fclose(fileHandle_);
}

// Failure here is not fatal: fileHandle_ stays null, and sendTag then skips the local copy.
void LibRtmpStreamer::openLocalFile() {
  namespace fs = std::filesystem;
  const std::string folder = foundation::DataRoot::shared().documents();
  filePath_ = (fs::path(folder) / "test.flv").string();
  std::error_code error;
  fs::create_directories(folder, error);
  // The file is opened for appending, so an old one must go first, or a second FLV header would
  // land after its tags.
  if (fs::exists(filePath_, error) && !fs::remove(filePath_, error)) {
    foundation::logError(kLog, "cannot remove the old local FLV file; writing none");
    return;
  }
  fileHandle_ = std::fopen(filePath_.c_str(), "ab");
  if (!fileHandle_) {
    foundation::logError(kLog, "file is not writable");
    return;
  }
  std::uint8_t header[flv::kFileHeaderSize];
  flv::writeFileHeader(header, header + sizeof header, 0x01);
  std::fwrite(header, 1, sizeof header, fileHandle_);
  std::fflush(fileHandle_);
}

// Builds a fresh session and discards an earlier one first. On failure the new session stays in
// rtmpEngine_, unconnected, until the next call or the destructor frees it.
bool LibRtmpStreamer::connect() {
  if (rtmpEngine_) {
    RTMP_Close(rtmpEngine_);
    RTMP_Free(rtmpEngine_);
  }
  rtmpEngine_ = RTMP_Alloc();
  if (!rtmpEngine_) return false;
  RTMP_Init(rtmpEngine_);
  rtmpEngine_->Link.timeout = kConnectTimeoutSeconds;
  if (pushURL_.empty() || !RTMP_SetupURL(rtmpEngine_, pushURL_.data())) {
    foundation::logError(kLog, "push URL refused");
    return false;
  }
  // Write mode has to be chosen before connecting, because it makes librtmp publish the stream
  // instead of playing it.
  RTMP_EnableWrite(rtmpEngine_);
  // librtmp writes with plain send(): a peer that hangs up must fail the send, not end
  // the process. A handler someone else installed stays.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
  // The whole attempt ends by the time-out: the library's own connect is bounded only by
  // the kernel, so a peer that drops connection requests would hold it for minutes.
  RtmpSocketOptions options;
  options.ioTimeoutS = kConnectTimeoutSeconds;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
  if (!rtmpConnectWithin(rtmpEngine_, deadline, options)) {
    foundation::logError(kLog, "cannot connect to the push host");
    return false;
  }
  // Announced once the connection stands and before the first media tag, so that all tags are
  // split by the new size.
  setChunkSize(1000);
  return true;
}

bool LibRtmpStreamer::isConnected() const { return rtmpEngine_ && RTMP_IsConnected(rtmpEngine_); }

bool LibRtmpStreamer::setChunkSize(std::int32_t size) {
  if (!rtmpEngine_ || size <= 0) return false;
  RTMPPacket packet;
  RTMPPacket_Reset(&packet);
  if (!RTMPPacket_Alloc(&packet, 4)) return false;
  packet.m_nChannel = 2;
  packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
  packet.m_packetType = RTMP_PACKET_TYPE_CHUNK_SIZE;
  packet.m_nTimeStamp = 0;
  packet.m_nInfoField2 = 0;
  packet.m_nBodySize = 4;
  auto* body = reinterpret_cast<std::uint8_t*>(packet.m_body);
  // The body is the size as four big-endian bytes; 1000 is 00 00 03 E8.
  flv_write_u32_be(body, body + 4, static_cast<std::uint32_t>(size));
  // librtmp splits outgoing messages by this field, so it must equal the announced size, or the
  // server would lose the chunk boundaries. At 1000, a 2,500-byte body travels as 1000, 1000 and
  // 500.
  rtmpEngine_->m_outChunkSize = size;
  const bool sent = RTMP_SendPacket(rtmpEngine_, &packet, 0) != 0;
  RTMPPacket_Free(&packet);
  return sent;
}

bool LibRtmpStreamer::updateSPSAndPPS(const std::uint8_t* sps, std::size_t spsLength, const std::uint8_t* pps,
                                      std::size_t ppsLength, std::int32_t) {
  if (!sps || !pps || spsLength == 0 || ppsLength == 0 || spsLength > kParameterSetSize ||
      ppsLength > kParameterSetSize) {
    foundation::logWarning(kLog, "parameter sets refused: empty or longer than 1024 bytes");
    return false;
  }
  std::memcpy(spsData_, sps, spsLength);
  std::memcpy(ppsData_, pps, ppsLength);
  spsLength_ = spsLength;
  ppsLength_ = ppsLength;
  // The header bytes are changed in the stored copies, so the caller's buffers stay untouched.
  if (spsData_[0] == 0x27) spsData_[0] = 0x67;
  if (ppsData_[0] == 0x28) ppsData_[0] = 0x68;
  // Makes the next writeVideoData send the metadata and both sequence headers again, now with the
  // new sets.
  sendVideoHeader_ = false;
  return true;
}

// Joins the pieces into one complete tag, with head and trailer, at the start of sendBuffer_,
// overwriting the previous tag. Returns the size of the whole tag, or 0 when it does not fit,
// which sendTag takes as a failure.
std::size_t LibRtmpStreamer::layoutTag(std::uint8_t type, std::uint32_t time,
                                       std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::size_t bodySize = 0;
  for (const auto& piece : pieces) bodySize += piece.size();
  std::uint8_t* out = sendBuffer_.data();
  const std::uint8_t* end = out + sendBuffer_.size();
  // This test bounds the copies below, which have no check of their own.
  if (bodySize > sendBuffer_.size() - flv::kTagHeadSize - flv::kTagTrailerSize) {
    foundation::logWarning(kLog, "tag refused: larger than the 10 MiB send buffer");
    return 0;
  }
  std::uint8_t* p = flv::writeTagHead(out, end, type, bodySize, time);
  if (!p) return 0;
  for (const auto& piece : pieces) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!piece.empty()) std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
  p = flv::writeTagTrailer(p, end, bodySize);
  return p ? static_cast<std::size_t>(p - out) : 0;
}

bool LibRtmpStreamer::sendTag(std::size_t tagSize, bool toFile) {
  if (tagSize == 0 || !rtmpEngine_) return false;
  const std::uint8_t* tag = sendBuffer_.data();
  bool ok = false;
  if (usingRTMPWrite_) {
    // RTMP_Write parses the FLV tag itself, so it gets head and trailer too; the other branch
    // sends the bare body and moves type and time into the packet fields.
    ok = RTMP_Write(rtmpEngine_, reinterpret_cast<const char*>(tag), static_cast<int>(tagSize)) ==
         static_cast<int>(tagSize);
  } else {
    // One message with a full header on the media chunk stream, queued.
    const std::size_t bodySize = tagSize - flv::kTagHeadSize - flv::kTagTrailerSize;
    // This limit just logs; the message is still sent.
    if (bodySize > kPacketWarningSize) {
      char text[96];
      std::snprintf(text, sizeof text, "[sendVideoData] error, totalsize %zu > chunksize %zu", bodySize,
                    kPacketWarningSize);
      foundation::logWarning(kLog, text);
    }
    RTMPPacket packet;
    RTMPPacket_Reset(&packet);
    if (RTMPPacket_Alloc(&packet, static_cast<std::uint32_t>(bodySize))) {
      std::memcpy(packet.m_body, tag + flv::kTagHeadSize, bodySize);
      packet.m_nBodySize = static_cast<std::uint32_t>(bodySize);
      packet.m_nChannel = kChannelMedia;
      packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
      // FLV tag types and RTMP message types share their numbers, so the byte is used as it is.
      packet.m_packetType = tag[0];
      // FLV stores the low 24 bits of the time first and the top 8 after them: 0x01020304 lies in
      // the tag as 02 03 04 01.
      packet.m_nTimeStamp = static_cast<std::uint32_t>(tag[4]) << 16 | tag[5] << 8 | tag[6] |
                            static_cast<std::uint32_t>(tag[7]) << 24;
      packet.m_nInfoField2 = rtmpEngine_->m_stream_id;
      ok = RTMP_SendPacket(rtmpEngine_, &packet, 1) != 0;
      RTMPPacket_Free(&packet);
    }
  }
  // The local copy does not depend on the send, so a tag the network refused is still written to
  // the file.
  if (toFile && enableWriteFLV_ && fileHandle_) {
    std::fwrite(tag, 1, tagSize, fileHandle_);
    std::fflush(fileHandle_);
  }
  // The span points into sendBuffer_, so an observer must copy what it wants to keep beyond the
  // call.
  if (tagObserver_) tagObserver_(std::span<const std::uint8_t>(tag, tagSize), ok);
  return ok;
}

bool LibRtmpStreamer::sendMetaData() {
  // Uses the stored picture size, which is why writeVideoData updates it before calling this.
  metaDataSize_ = flv::buildEcmaMetadata(metaData_, sizeof metaData_, videoWidth_, videoHeight_, videoBitRate_);
  if (metaDataSize_ == 0) return false;
  return sendTag(layoutTag(flv::kTagScript, 0, {std::span<const std::uint8_t>(metaData_, metaDataSize_)}), true);
}

bool LibRtmpStreamer::sendAudioHeader() {
  std::uint8_t body[4];
  // The rate and channel count are fixed, so the body is the same each time: AF 00 12 10.
  const std::size_t length = flv::buildAacSequenceHeader(body, sizeof body, 44100, 2);
  return sendTag(layoutTag(flv::kTagAudio, 0, {std::span<const std::uint8_t>(body, length)}), false);
}

bool LibRtmpStreamer::sendAvcHeader() {
  // Exactly the builder's worst case: two sets of full size plus its 16 fixed bytes.
  std::uint8_t body[2 * kParameterSetSize + 16];
  const std::size_t length = flv::buildAvcSequenceHeader(body, sizeof body, spsData_, spsLength_, ppsData_, ppsLength_);
  if (length == 0) return false;
  return sendTag(layoutTag(flv::kTagVideo, 0, {std::span<const std::uint8_t>(body, length)}), true);
}

bool LibRtmpStreamer::sendVideo(const std::uint8_t* nal, std::size_t length, bool isKeyFrame, std::uint32_t time) {
  if (length > 0xFFFFFFFFu) return false;
  // Five bytes of tag head with composition time 0, then the unit's 4-byte length: a 300-byte unit
  // gets 00 00 01 2C and makes a body of 309 bytes.
  std::uint8_t head[9] = {static_cast<std::uint8_t>(isKeyFrame ? 0x17 : 0x27), 0x01, 0x00, 0x00, 0x00};
  flv_write_u32_be(head + 5, head + 9, static_cast<std::uint32_t>(length));
  return sendTag(layoutTag(flv::kTagVideo, time, {std::span<const std::uint8_t>(head, 9),
                                                  std::span<const std::uint8_t>(nal, length)}),
                 true);
}

// Takes one NAL unit behind a 4-byte start code, which is skipped without being inspected. The
// size must exceed 4 so that the unit's header byte exists.
bool LibRtmpStreamer::writeVideoData(const std::uint8_t* data, std::size_t size, std::int32_t width,
                                     std::int32_t height, std::uint32_t timestamp) {
  if (!isConnected() || !data || size <= 4) return false;
  bool result = false;
  if (width != videoWidth_ || height != videoHeight_ || !sendVideoHeader_) {
    // Storing the size before the return below loses nothing: without parameter sets
    // sendVideoHeader_ is still false, so the next call enters this block again.
    videoWidth_ = width;
    videoHeight_ = height;
    // Without parameter sets there is no AVC header to send: the next frame tries again.
    if (spsLength_ == 0 || ppsLength_ == 0) return false;
    sendMetaData();
    sendAudioHeader();
    result = sendAvcHeader();
    sendVideoHeader_ = true;
  }
  const std::uint8_t* nal = data + 4;
  const std::size_t length = size - 4;
  const int type = nalType(nal[0]);
  // Units other than slices, such as parameter sets (7 and 8), are not sent as frames. The result
  // is then true only if this call has just sent the AVC header.
  if (type != 1 && type != 5) return result;
  return sendVideo(nal, length, type == 5, timestamp - startVideoTimestamp_);
}

bool LibRtmpStreamer::writeAudioPacket(const RT_AVPachet* packet, AVCodecContext*, AVCodecContext*,
                                       std::uint32_t timestamp) {
  if (!isConnected() || !packet || !packet->data() || packet->size() <= 0) return false;
  // The header goes out ahead of the first audio frame, whether or not the video path has sent one
  // already.
  if (!sendAudioHeader_) {
    sendAudioHeader();
    sendAudioHeader_ = true;
  }
  std::uint8_t head[flv::kAudioTagHeadSize];
  flv::writeAudioTagHead(head);
  return sendTag(layoutTag(flv::kTagAudio, timestamp - startAudioTimestamp_,
                           {std::span<const std::uint8_t>(head, sizeof head),
                            std::span<const std::uint8_t>(packet->data(), static_cast<std::size_t>(packet->size()))}),
                 false);
}

bool LibRtmpStreamer::writeVideoPacket(const AVPacket* packet, AVCodecContext*, AVCodecContext* videoCodecContext) {
  if (!isConnected() || !packet || !packet->data || packet->size < 4) return false;
  const auto size = static_cast<std::size_t>(packet->size);
  // The packet's own time stamp is used directly, without subtracting a start time as the other
  // write methods do.
  const std::uint32_t time = static_cast<std::uint32_t>(packet->pts);
  if (packet->flags & AV_PKT_FLAG_KEY) {
    // The decoder configuration the codec record carries, else the stored sets.
    if (videoCodecContext && videoCodecContext->extradata_size > 0 && videoCodecContext->extradata[0] == 0x01) {
      // Extradata starting with 01 is already a decoder configuration record, so it follows the
      // five head bytes unchanged, before each key frame.
      const std::uint8_t head[5] = {0x17, 0x00, 0x00, 0x00, 0x00};
      sendTag(layoutTag(flv::kTagVideo, 0,
                        {std::span<const std::uint8_t>(head, 5),
                         std::span<const std::uint8_t>(videoCodecContext->extradata,
                                                       static_cast<std::size_t>(videoCodecContext->extradata_size))}),
              true);
    } else {
      sendAvcHeader();
    }
  }
  // The size check at the top guarantees these four bytes. A 9-byte packet can hold a unit of at
  // most 5; a length of 6 is refused.
  const std::size_t length = readU32(packet->data);
  if (length == 0 || length > size - 4) {
    foundation::logWarning(kLog, "video packet refused: its first unit runs past its end");
    return false;
  }
  frameRateCalculator_.calculateFramerateAtTimestamp(packet->pts);
  // The length prefix is skipped because sendVideo writes its own.
  return sendVideo(packet->data + 4, length, (packet->flags & AV_PKT_FLAG_KEY) != 0, time);
}
