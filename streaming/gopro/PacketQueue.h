#pragma once
// A first-in, first-out queue of coded packets between a reading thread and a decoding
// thread: a mutex, a condition variable for takers, counts of packets, bytes and
// duration, a generation number (`serial`) advanced by the flush marker, an abort switch,
// and a list of free nodes reused instead of freed. Plain data with free functions.
// Any thread may put and take; every operation holds the queue's mutex.
#include <pthread.h>

#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
}

struct GoProAVPacketList {
  AVPacket pkt;
  GoProAVPacketList* next;
  int serial;
};

struct PacketQueue {
  GoProAVPacketList* first_pkt;
  GoProAVPacketList* last_pkt;
  int nb_packets;
  int size;
  std::int64_t duration;
  int abort_request;
  int serial;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  GoProAVPacketList* recycle_pkt;
  int recycle_count;
  int alloc_count;
  int is_buffer_indicator;
};

// The one flush marker, told apart by its address.
AVPacket* pq_flush_packet();

int pq_init(PacketQueue* q);
void pq_start(PacketQueue* q);
// Stops the queue: puts are refused and takers, waiting ones included, return -1.
void pq_abort(PacketQueue* q);
int pq_put(PacketQueue* q, AVPacket* pkt);
int pq_put_locked(PacketQueue* q, AVPacket* pkt);
int pq_get(PacketQueue* q, AVPacket* pkt, int block, int* serial);
void pq_flush(PacketQueue* q);
void pq_destroy(PacketQueue* q);
