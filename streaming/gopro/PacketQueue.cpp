/*
 * Packets move through linked nodes by plain struct copy, so the buffer reference passes from
 * putter to queue to taker. A queue begins aborted: pq_init comes first, then pq_start opens it,
 * and pq_destroy comes last, once no thread uses it. Emptied nodes go to a free list that later
 * puts draw from before allocating.
 */
#include "streaming/gopro/PacketQueue.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstring>

AVPacket* pq_flush_packet() {
  static AVPacket flush{};
  return &flush;
}

int pq_init(PacketQueue* q) {
  std::memset(q, 0, sizeof *q);
  pthread_mutex_init(&q->mutex, nullptr);
  pthread_cond_init(&q->cond, nullptr);
  q->abort_request = 1;
  return 0;
}

void pq_start(PacketQueue* q) {
  pthread_mutex_lock(&q->mutex);
  q->abort_request = 0;
  // The marker raises serial, say from 0 to 1, so packets put after a restart are distinguishable
  // from those left before an abort.
  pq_put_locked(q, pq_flush_packet());
  pthread_mutex_unlock(&q->mutex);
}

void pq_abort(PacketQueue* q) {
  pthread_mutex_lock(&q->mutex);
  q->abort_request = 1;
  pthread_cond_broadcast(&q->cond);
  pthread_mutex_unlock(&q->mutex);
}

// Needs the mutex held; pq_start calls it directly because it already holds that lock.
int pq_put_locked(PacketQueue* q, AVPacket* pkt) {
  if (q->abort_request) return -1;
  GoProAVPacketList* node = q->recycle_pkt;
  if (node) {
    q->recycle_pkt = node->next;
    q->recycle_count++;
  } else {
    node = static_cast<GoProAVPacketList*>(av_malloc(sizeof(GoProAVPacketList)));
    if (!node) return -1;
    q->alloc_count++;
  }
  node->pkt = *pkt;
  node->next = nullptr;
  // Raised before the node is stamped, so the marker itself carries the new generation. The test
  // must use the caller's pointer, since the node holds a copy at another address.
  if (pkt == pq_flush_packet()) q->serial++;
  node->serial = q->serial;
  if (!q->last_pkt) {
    q->first_pkt = node;
  } else {
    q->last_pkt->next = node;
  }
  q->last_pkt = node;
  q->nb_packets++;
  q->size += node->pkt.size + static_cast<int>(sizeof(*node));
  if (node->pkt.duration > 0) q->duration += node->pkt.duration;
  pthread_cond_signal(&q->cond);
  return 0;
}

int pq_put(PacketQueue* q, AVPacket* pkt) {
  const bool flush = pkt == pq_flush_packet();
  // Data without a reference count is copied here, outside the lock, so the queued packet doesn't
  // depend on the caller's memory.
  if (!flush && av_packet_make_refcounted(pkt) < 0) return -1;
  pthread_mutex_lock(&q->mutex);
  const int ret = pq_put_locked(q, pkt);
  pthread_mutex_unlock(&q->mutex);
  if (ret < 0 && !flush) av_packet_unref(pkt);
  return ret;
}

int pq_get(PacketQueue* q, AVPacket* pkt, int block, int* serial) {
  int ret = 0;
  pthread_mutex_lock(&q->mutex);
  for (;;) {
    // Tested before the list, so an abort wins even over packets still queued; the loop repeats
    // this after each wake-up, spurious ones included.
    if (q->abort_request) {
      ret = -1;
      break;
    }
    GoProAVPacketList* node = q->first_pkt;
    if (node) {
      q->first_pkt = node->next;
      if (!q->first_pkt) q->last_pkt = nullptr;
      q->nb_packets--;
      q->size -= node->pkt.size + static_cast<int>(sizeof(*node));
      if (node->pkt.duration > 0) q->duration -= node->pkt.duration;
      *pkt = node->pkt;
      if (serial) *serial = node->serial;
      node->next = q->recycle_pkt;
      q->recycle_pkt = node;
      ret = 1;
      break;
    }
    if (!block) {
      ret = 0;
      break;
    }
    pthread_cond_wait(&q->cond, &q->mutex);
  }
  pthread_mutex_unlock(&q->mutex);
  return ret;
}

void pq_flush(PacketQueue* q) {
  pthread_mutex_lock(&q->mutex);
  GoProAVPacketList* node = q->first_pkt;
  while (node) {
    GoProAVPacketList* next = node->next;
    // Harmless for a queued flush marker, which is zeroed and owns no buffer.
    av_packet_unref(&node->pkt);
    node->next = q->recycle_pkt;
    q->recycle_pkt = node;
    node = next;
  }
  q->first_pkt = q->last_pkt = nullptr;
  q->nb_packets = 0;
  q->size = 0;
  q->duration = 0;
  pthread_mutex_unlock(&q->mutex);
}

void pq_destroy(PacketQueue* q) {
  // Moves queued nodes to the free list, so the loop below frees both kinds.
  pq_flush(q);
  pthread_mutex_lock(&q->mutex);
  while (q->recycle_pkt) {
    GoProAVPacketList* next = q->recycle_pkt->next;
    av_free(q->recycle_pkt);
    q->recycle_pkt = next;
  }
  pthread_mutex_unlock(&q->mutex);
  pthread_mutex_destroy(&q->mutex);
  pthread_cond_destroy(&q->cond);
}
