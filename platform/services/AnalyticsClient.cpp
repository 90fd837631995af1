#include "platform/services/AnalyticsClient.h"

#include "platform/services/LocalAnalyticsClient.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<AnalyticsClient>& holder() {
  static auto* h = new SharedService<AnalyticsClient>([] { return std::make_shared<LocalAnalyticsClient>(); });
  return *h;
}
}  // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared() { return holder().get(); }
void AnalyticsClient::setShared(std::shared_ptr<AnalyticsClient> client) { holder().set(std::move(client)); }
void AnalyticsClient::resetShared() { holder().reset(); }

}  // namespace services
