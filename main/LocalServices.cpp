/*
 * Turns sections of the program's configuration into service objects and registers each as the
 * shared instance that the rest of the program asks for. Payment and the in-app store are
 * installed on every call, with an empty object standing in for an absent section; the other
 * services are touched only when their section exists. Nothing is returned: a camera that can't be
 * used is logged and the rest stays installed.
 */
#include "main/LocalServices.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/media/CaptureDevice.h"
#include "network/KWLStoreBackend.h"
#include "platform/foundation/DataRoot.h"
#include "platform/services/ImClient.h"
#include "platform/services/InAppStore.h"
#include "platform/services/LocalInAppStore.h"
#include "platform/services/LocalImClient.h"
#include "platform/services/Geocoder.h"
#include "platform/services/XmppImClient.h"
#include "platform/services/LocalLocationService.h"
#include "platform/services/LocalPaymentAggregator.h"
#include "platform/services/LocalSocialSdk.h"
#include "platform/services/LocationService.h"
#include "platform/services/PaymentAggregator.h"
#include "platform/services/SocialSdk.h"
#include "streaming/filterengine/KarvoCrypt.h"

// The store's queue path is built from the data root as it stands during this call, so a root
// chosen later doesn't move the file.
void installLocalServices(const KWLConfigurationFile& configuration) {
  using namespace services;
  if (auto social = configuration.section("social")) {
    // All four sites get the same section; the site passed beside it is what tells the instances
    // apart.
    for (auto site : {SocialSite::WeChat, SocialSite::Weibo, SocialSite::Facebook, SocialSite::Twitter}) {
      SocialSdk::setShared(site, std::make_shared<LocalSocialSdk>(site, *social));
    }
  }
  // The aggregator tells the server how each charge ended, as the real one does.
  auto aggregator =
      std::make_shared<LocalPaymentAggregator>(configuration.section("payment").value_or(foundation::Value::object()));
  // Set before the aggregator is shared, so whoever fetches it finds the notifier in place.
  aggregator->setSettlementNotifier(&KWLStoreBackend::notifyPaymentSettlement);
  PaymentAggregator::setShared(aggregator);
  // The in-app purchase store: its server is the back end beside the API; "store"
  // configures it ({"can_make_payments": bool}).
  InAppStore::setShared(std::make_shared<LocalInAppStore>(
      std::make_shared<KWLStoreBackend>(),
      foundation::joinPath(foundation::DataRoot::shared().root(), "Library/store-queue.json"),
      configuration.section("store").value_or(foundation::Value::object())));
  // One section feeds both services, so positions and geocoding are replaced together or not at
  // all.
  if (auto location = configuration.section("location")) {
    LocationService::setShared(std::make_shared<LocalLocationService>(*location));
    Geocoder::setShared(std::make_shared<LocalGeocoder>(*location));
  }
  if (auto messaging = configuration.section("messaging")) {
    // With an XMPP server named, the real client; otherwise the one without a server.
    if (messaging->contains("xmpp")) {
      ImClient::setShared(std::make_shared<XmppImClient>(LocalImClient::defaultDatabasePath(), *messaging));
    } else {
      ImClient::setShared(std::make_shared<LocalImClient>(LocalImClient::defaultDatabasePath(), *messaging));
    }
  }
  // The key of the filter engine's enciphered shader texts (ours are plain text).
  if (auto section = configuration.section("filter_engine")) {
    // A missing or non-string key is passed over silently, and setKey is not called.
    if (auto key = section->find("shader_key"); key != section->end() && key->is_string()) {
      KarvoCrypt::setKey(key->get<std::string>());
    }
  }
  if (auto section = configuration.section("camera")) {
    auto camera = media::CaptureDevice::cameraConfigurationFromValue(*section);
    if (!camera) {
      foundation::logWarning("LocalServices", camera.error().message + "; the synthetic cameras stay");
    } else if (camera->source.url.starts_with('/') && !foundation::fileExists(camera->source.url)) {
      foundation::logInfo("LocalServices", "no camera at " + camera->source.url + "; the synthetic cameras stay");
    } else {
      media::CaptureDevice::replaceDevicesAtPosition(std::make_shared<media::CaptureDevice>(std::move(*camera)));
    }
  }
}
