// The streaming kit's stand-in posting its FLV stream to an HTTP upload sink on 127.0.0.1.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

#include "platform/services/Streamer.h"
#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

TEST(Streamer, PostsEveryPacketAsAnFlvStreamAndRefusesAfterAFailure) {
  kwltest::FakeApiServer sink;
  sink.route("/speedtest/upload", kwltest::FakeReply::json(R"({"bytes": 0})"));
  // The codec context is never opened; it only carries the stream's parameters to the streamer, so
  // no real H.264 data is needed.
  const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* codec = avcodec_alloc_context3(h264);
  ASSERT_TRUE(codec);
  codec->codec_type = AVMEDIA_TYPE_VIDEO;
  codec->codec_id = AV_CODEC_ID_H264;
  codec->width = 480;
  codec->height = 360;
  codec->time_base = AVRational{1, 1200};
  AVPacket* packet = av_packet_alloc();
  std::uint64_t payload = 0;
  {
    services::Streamer streamer(sink.url("/speedtest/upload"), 0, 5.0f);
    for (int i = 0; i < 20; ++i) {
      // Sizes grow from 4000 to 5843 bytes, 98430 in all, so that no two packets have the same
      // length.
      ASSERT_EQ(av_new_packet(packet, 4000 + 97 * i), 0);
      std::memset(packet->data, 0x5A, static_cast<std::size_t>(packet->size));
      // In ticks of 1/1200 second, 41 is about 34 ms per frame.
      packet->pts = packet->dts = 41 * i;
      packet->flags |= AV_PKT_FLAG_KEY;
      payload += static_cast<std::uint64_t>(packet->size);
      EXPECT_TRUE(streamer.writeVideoPacket(packet, codec)) << i;
      av_packet_unref(packet);
    }
    // Counts packet data only, without the FLV framing around it.
    EXPECT_EQ(streamer.bytesSent(), payload);
  }  // the stream ends: the post completes
  ASSERT_TRUE(kwltest::pumpUntil([&] { return sink.requestsTo("/speedtest/upload").size() == 1; }));
  const auto request = sink.requestsTo("/speedtest/upload")[0];
  EXPECT_EQ(request.method, "POST");
  ASSERT_GT(request.body.size(), payload);
  EXPECT_EQ(request.body.substr(0, 3), "FLV");
  // Allows 32 bytes of framing per packet and 512 for the rest: 1152 bytes, so the body must stay
  // below 99582.
  EXPECT_LT(request.body.size(), payload + 20 * 32 + 512) << "FLV header and tag framing only";

  // A destination that cannot be reached: the write fails, and so does every later one.
  services::Streamer nowhere("http://127.0.0.1:9/speedtest/upload", 0, 1.0f);
  // The packet stays the test's own after a failed write, which is why it can be offered twice and
  // is freed here at the end.
  ASSERT_EQ(av_new_packet(packet, 100), 0);
  EXPECT_FALSE(nowhere.writeVideoPacket(packet, codec));
  EXPECT_FALSE(nowhere.writeVideoPacket(packet, codec));
  EXPECT_EQ(nowhere.bytesSent(), 0u);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
}

}  // namespace
