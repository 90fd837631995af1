/*
 * Pushes filler packets through a Streamer at a fixed pace and turns the bytes it accepted into a
 * bit rate. testRTMPUploadSpeedToServer queues a job that calls runTest and hands the outcome to
 * the completion. runTest blocks its thread for the whole duration and passes the context from
 * createVideoCodecContext along with each packet. A run keeps its state in locals, so two runs
 * share nothing here.
 */
#include "streaming/publisher/RTMPUploadSpeedTester.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/services/Streamer.h"

namespace {

// Pairs digits across blanks: "1 2ab" gives 0x12, 0xab. Only lower-case letters count as digits,
// an upper-case one is skipped like a blank, and an odd last digit is dropped.
std::vector<std::uint8_t> bytesFromHex(const char* text) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char* p = text; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else continue;  // the blanks
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<AVCodecContext> RTMPUploadSpeedTester::createVideoCodecContext() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  // From here the deleter owns the context, so the early return below frees it too.
  std::shared_ptr<AVCodecContext> context(c, [](AVCodecContext* p) { avcodec_free_context(&p); });
  c->codec_type = AVMEDIA_TYPE_VIDEO;
  c->codec_id = AV_CODEC_ID_H264;
  c->profile = FF_PROFILE_H264_BASELINE;
  c->bit_rate = 1920000;
  c->width = 480;
  c->height = 360;
  c->time_base = AVRational{1, 1200};
  c->ticks_per_frame = 2;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->max_b_frames = 0;
  c->bit_rate_tolerance = 0;
  const auto extradata = bytesFromHex(kExtradataHex);
  // The context frees its extradata with FFmpeg's own allocator, so the buffer must come from
  // av_mallocz. The zeroed padding is for readers that run past the end, and extradata_size leaves
  // it out.
  c->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!c->extradata) return nullptr;
  std::memcpy(c->extradata, extradata.data(), extradata.size());
  c->extradata_size = static_cast<int>(extradata.size());
  return context;
}

foundation::Result<std::int32_t> RTMPUploadSpeedTester::runTest(const std::string& url, float seconds) {
  using Clock = std::chrono::steady_clock;
  const auto codec = createVideoCodecContext();
  services::Streamer streamer(url, 0, 5.0f);
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::minstd_rand random(std::random_device{}());
  AVPacket* packet = av_packet_alloc();
  std::uint64_t sum = 0;
  std::int64_t t = 0;
  while (packet && codec && elapsed() < seconds) {
    // The kit's pace: one packet every 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int size = static_cast<int>(random() % 8000) + 4000;
    if (av_new_packet(packet, size) < 0) break;
    std::memset(packet->data, 0xA5, static_cast<std::size_t>(size));
    packet->stream_index = 0;
    packet->pts = t;
    packet->dts = t;
    packet->duration = 41;
    packet->flags |= AV_PKT_FLAG_KEY;
    const bool sent = streamer.writeVideoPacket(packet, codec.get());
    // Released before the result is looked at, so both outcomes drop the payload and the packet
    // can be filled again.
    av_packet_unref(packet);
    if (!sent) {
      av_packet_free(&packet);
      return foundation::Error{kErrorDomain, 1, "the upload could not send to the server"};
    }
    sum += static_cast<std::uint64_t>(size);
    t += 41;
  }
  av_packet_free(&packet);
  const double took = elapsed();
  // With no packet counted, as when an allocation failed, the result is the value 0 and not an
  // error.
  if (sum == 0 || took <= 0) return 0;
  // 100 packets averaging 8,000 bytes in 2 s give 800,000 / 2 x 8 = 3,200,000. The pace caps the
  // result near 4.8 million (11,999 bytes every 20 ms), well inside 32 bits.
  return static_cast<std::int32_t>(static_cast<double>(sum) / took * 8.0);
}

void RTMPUploadSpeedTester::testRTMPUploadSpeedToServer(const std::string& url, float seconds, Completion completion) {
  foundation::globalQueue().async([url, seconds, completion = std::move(completion)] {
    const auto measured = runTest(url, seconds);
    if (!completion) return;
    if (measured) {
      completion(true, measured.value(), std::nullopt);
    } else {
      completion(false, 0, measured.error());
    }
  });
}
