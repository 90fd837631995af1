/*
 * The static accessors all go through one holder, whose factory makes a LocalAdTrackingClient.
 */
#include "platform/services/AdTrackingClient.h"

#include "platform/services/LocalAdTrackingClient.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<AdTrackingClient>& holder() {
  // Created on first use and never deleted, so calls made during static destruction still find it.
  static auto* h = new SharedService<AdTrackingClient>([] { return std::make_shared<LocalAdTrackingClient>(); });
  return *h;
}
}  // namespace

std::shared_ptr<AdTrackingClient> AdTrackingClient::shared() { return holder().get(); }
void AdTrackingClient::setShared(std::shared_ptr<AdTrackingClient> client) { holder().set(std::move(client)); }
void AdTrackingClient::resetShared() { holder().reset(); }

}  // namespace services
