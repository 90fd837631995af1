#include "platform/services/PushClient.h"

#include "platform/services/LocalPushClient.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<PushClient>& holder() {
  static auto* h = new SharedService<PushClient>([] { return std::make_shared<LocalPushClient>(); });
  return *h;
}
}  // namespace

std::shared_ptr<PushClient> PushClient::shared() { return holder().get(); }
void PushClient::setShared(std::shared_ptr<PushClient> client) { holder().set(std::move(client)); }
void PushClient::resetShared() { holder().reset(); }

}  // namespace services
