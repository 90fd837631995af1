/*
 * Keeps the server's reply only if it is non-empty and the record still exists; the destructor
 * disposes the subscription in fetch_.
 */
#include "player/KWLBaseStatistics.h"

#include "network/KWLNetworkingManager+User.h"

KWLBaseStatistics::~KWLBaseStatistics() {
  if (fetch_) fetch_->dispose();
}

void KWLBaseStatistics::startFetchExternIP() {
  std::weak_ptr<KWLBaseStatistics> weak = weak_from_this();
  fetch_ = KWLNetworkingManagerUser::getUserIP().subscribe([weak](const std::string& ip) {
    if (auto self = weak.lock(); self && !ip.empty()) self->externIP_ = ip;
  });
}
