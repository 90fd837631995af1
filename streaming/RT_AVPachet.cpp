/*
 * Holds a bytewise copy of a packet record; data and size read as null and 0 without one.
 */
#include "streaming/RT_AVPachet.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mem.h>
}

#include <cstring>

RT_AVPachet::RT_AVPachet(const AVPacket* packet, bool isVideo) : isVideo_(isVideo) {
  if (!packet) return;
  packet_ = static_cast<AVPacket*>(av_malloc(sizeof(AVPacket)));
  // No new payload reference is taken, so the copy and the source record share a single one.
  if (packet_) std::memcpy(packet_, packet, sizeof(AVPacket));
}

RT_AVPachet::~RT_AVPachet() { av_free(packet_); }

const std::uint8_t* RT_AVPachet::data() const { return packet_ ? packet_->data : nullptr; }
int RT_AVPachet::size() const { return packet_ ? packet_->size : 0; }

void RT_AVPachet::releasePayload() {
  if (packet_) av_packet_unref(packet_);
}
