// The packet queue between a reading and a decoding thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "streaming/gopro/PacketQueue.h"

extern "C" {
#include <libavutil/mem.h>
}
#include "tests/support/TestEnvironment.h"

namespace {

// Makes a packet with its own payload of the given size; the caller must pass it to the queue or
// unref it. av_free releases only the struct, whereas av_packet_free would also drop the payload
// and leave the copy pointing at freed memory.
AVPacket packetOf(int size, std::int64_t duration) {
  AVPacket* p = av_packet_alloc();
  av_new_packet(p, size);
  p->duration = duration;
  AVPacket copy = *p;
  av_free(p);  // the record moves into `copy`, with its payload
  return copy;
}

class PacketQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { pq_init(&q); }
  void TearDown() override { pq_destroy(&q); }
  PacketQueue q;
  // The queue's byte count includes the list node of each packet, so expected sizes add this to
  // the payload.
  const int node = static_cast<int>(sizeof(GoProAVPacketList));
};

TEST_F(PacketQueueTest, StartQueuesTheFlushMarker) {
  AVPacket out{};
  // A get that does not block returns -1 on a stopped queue, 0 on an empty one and 1 with a
  // packet.
  EXPECT_EQ(pq_get(&q, &out, 0, nullptr), -1);  // never started
  pq_start(&q);
  EXPECT_EQ(q.nb_packets, 1);
  EXPECT_EQ(q.serial, 1);
  int serial = 0;
  ASSERT_EQ(pq_get(&q, &out, 0, &serial), 1);
  EXPECT_EQ(serial, 1);
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(pq_get(&q, &out, 0, nullptr), 0);  // empty, started
}

TEST_F(PacketQueueTest, CountsFlushesAndRecyclesNodes) {
  pq_start(&q);
  struct Row {
    int size;
    std::int64_t duration;
  } rows[] = {{100, 40}, {50, -1}, {10, 0}};
  int expectedSize = node;  // the flush marker
  std::int64_t expectedDuration = 0;
  // Only positive durations are added, so the total stays at 40 through all three rows, while the
  // size grows to 160 bytes plus four nodes.
  for (const auto& r : rows) {
    AVPacket p = packetOf(r.size, r.duration);
    ASSERT_EQ(pq_put(&q, &p), 0);
    expectedSize += r.size + node;
    if (r.duration > 0) expectedDuration += r.duration;
    EXPECT_EQ(q.size, expectedSize);
    EXPECT_EQ(q.duration, expectedDuration);
  }
  AVPacket out{};
  ASSERT_EQ(pq_get(&q, &out, 0, nullptr), 1);  // the flush marker
  pq_flush(&q);
  EXPECT_EQ(q.nb_packets, 0);
  EXPECT_EQ(q.size, 0);
  EXPECT_EQ(q.duration, 0);
  int recycled = 0;
  for (auto* n = q.recycle_pkt; n; n = n->next) ++recycled;
  // One node comes from the marker taken above, three from the flushed packets.
  EXPECT_EQ(recycled, 4);
  for (int i = 0; i < 3; ++i) {
    AVPacket p = packetOf(8, 1);
    ASSERT_EQ(pq_put(&q, &p), 0);
  }
  // The three puts reuse three of the four spare nodes, so the allocation count stays at four.
  EXPECT_EQ(q.recycle_count, 3);
  EXPECT_EQ(q.alloc_count, 4);
  // Packets put after a flush marker carry the new serial.
  pq_put(&q, pq_flush_packet());
  AVPacket p = packetOf(8, 1);
  pq_put(&q, &p);
  int serial = 0;
  // The first three packets keep serial 1. The fourth one out is the marker, which already carries
  // the serial it starts.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(pq_get(&q, &out, 0, &serial), 1);
    EXPECT_EQ(serial, i < 3 ? 1 : 2);
    av_packet_unref(&out);
  }
  ASSERT_EQ(pq_get(&q, &out, 0, &serial), 1);
  EXPECT_EQ(serial, 2);
  av_packet_unref(&out);
}

TEST_F(PacketQueueTest, BlockingTakeWaitsForAPutAndAbortReleasesIt) {
  pq_start(&q);
  AVPacket out{};
  // The marker has to go first, or the taker's blocking call would return at once with it.
  ASSERT_EQ(pq_get(&q, &out, 1, nullptr), 1);  // the flush marker
  // -2 is no result of pq_get, so it stands for a call that has not returned.
  std::atomic<int> got{-2};
  std::thread taker([&] {
    AVPacket p{};
    got = pq_get(&q, &p, 1, nullptr);
    if (got == 1) av_packet_unref(&p);
  });
  AVPacket p = packetOf(4, 1);
  ASSERT_EQ(pq_put(&q, &p), 0);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return got.load() != -2; }));
  taker.join();
  EXPECT_EQ(got.load(), 1);

  got = -2;
  std::thread blocked([&] {
    AVPacket p2{};
    got = pq_get(&q, &p2, 1, nullptr);
  });
  // The abort may come before or after the thread starts to wait; both must end in -1.
  pq_abort(&q);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return got.load() != -2; }));
  blocked.join();
  EXPECT_EQ(got.load(), -1);
  AVPacket refused = packetOf(4, 1);
  EXPECT_EQ(pq_put(&q, &refused), -1);  // its payload is released by the queue (ASan checks)
}

}  // namespace
