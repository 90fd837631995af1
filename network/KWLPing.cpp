/*
 * Asks the server for a set of key-value settings and spreads the reply over user defaults, the
 * preferences, some shared models and a property list for the start image. ping() posts the
 * request from the main queue, and a successful reply goes to applyReply, which hands each entry
 * to the method that stores it. A failed request never gets that far, so it stores nothing here.
 * Only the start image leaves the main queue: its download and the file write share one serial
 * queue, which also lets whenStartImageWritten wait for them.
 */
#include "network/KWLPing.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/discovery/KWLBannerModel.h"
#include "models/settings/KWLUpdateInfo.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "network/KWLHostRanking.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"

namespace {
constexpr const char* kLog = "KWLPing";

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// The key may itself hold dots: "public_comment_info.is_user_tab_popup_in" is looked up one level
// deeper, inside data.kvs.public_comment_info. The result points into `reply`, so it must not
// outlive it. A null pointer means the key is absent, while a JSON null arrives as a valid
// pointer, hence the separate is_null checks below.
const foundation::Value* kv(const foundation::Value& reply, std::string_view key) {
  return foundation::findPath(reply, "data.kvs." + std::string(key));
}

// The start image's bytes, fetched with a plain GET on the calling (non-main) thread. A
// reply longer than the limit is dropped whole.
std::optional<std::string> downloadImage(const std::string& url) {
  net::HttpClientOptions options;
  options.decoding = net::ReplyDecoding::raw;
  options.timeoutMs = 30000;
  options.maxReplyBytes = KWLPing::kStartImageMaxBytes;
  net::HttpClient client(options);
  auto result = client.sendSync(net::HttpRequest::get(url));
  if (!result) {
    foundation::logWarning(kLog, std::string("start image not downloaded: ") + net::toString(result.error().kind));
    return std::nullopt;
  }
  // An empty body counts as no image, so the caller adds no image entry for it.
  if (result.reply().response.body.empty()) return std::nullopt;
  return result.reply().response.body;
}
}  // namespace

KWLPing::KWLPing()
    : ranking_(std::make_unique<KWLHostRanking>()), imageQueue_(std::make_unique<foundation::SerialQueue>("com.qtx.qtx")) {}

// Never deleted, so the serial queue is not torn down at exit while a download may still be
// running on it.
KWLPing& KWLPing::shareInstance() {
  static KWLPing* ping = new KWLPing();
  return *ping;
}

KWLHostRanking& KWLPing::hostRanking() { return *ranking_; }

// May be called from other threads, because the networking manager works on the main queue only
// and the request is made from there.
void KWLPing::ping() {
  foundation::mainQueue().async([] {
    KWLNetworkingManager::postRequestWithPath(
        kGetKVsPath, foundation::Value::object(),
        [](const foundation::Value& reply) { KWLPing::shareInstance().applyReply(reply); }, nullptr);
  });
}

void KWLPing::applyReply(const foundation::Value& reply) {
  saveStartImageInfo(reply);
  if (const auto* hosts = kv(reply, "datacenter_test_hosts")) {
    ranking_->pingWithHosts(*hosts);
  } else {
    // Without a host list the ranking is still called, with a JSON null.
    ranking_->pingWithHosts(nlohmann::json());
  }
  // From here on an absent key arrives as nullptr, and each method chooses its own fallback: the
  // interval becomes 2, the payment ways become "iap", a flag turns off, and the banners stay as
  // they were.
  saveBatchLikeTimeInterval(kv(reply, "n_batch_like_interval"));
  savePayWay(kv(reply, "payment_methods"));
  saveBanner(kv(reply, "banners"), kv(reply, "banners_show_in"));
  saveEnable(kv(reply, "station_fund_enabled"), KWLPropertyTaiNoteEnableKey);
  saveEnable(kv(reply, "station_fund_transaction_record_enabled"), KWLPropertyTaiNoteRecordEnableKey);
  saveEnable(kv(reply, "my_bar_purchase_enabled"), KWLPropertyGoldBarRecordEnableKey);
  saveEnable(kv(reply, "station_fund_cashout_enabled"), KWLPropertyTaiNoteCashoutEnableKey);
  saveEnable(kv(reply, "rate_us_on_appstore_enabled"), "KWLThumbUpUsEnableKey");
  saveUpdateInfo(kv(reply, "update_info"));
  KWLKVSAlipayModel::shareInstance().alipayBindInfo(kv(reply, "alipay_binding_info"));
  KWLKVSAlipayModel::shareInstance().alipayH5JumpInfo(kv(reply, "alipay_redirect_info"));
  savePublicComment(kv(reply, "public_comment_info.is_user_tab_popup_in"), KWLPublicCommentInfoPopUserInfoCard);
}

void KWLPing::saveStartImageInfo(const foundation::Value& reply) {
  const auto* duration = kv(reply, "start_image_duration");
  const auto* enabled = kv(reply, "start_image_enabled");
  const auto* url = kv(reply, "start_image_url");
  foundation::Value entries = foundation::Value::object();
  // A property list holds no null: such a value is left out instead of failing the write.
  if (duration && !duration->is_null()) entries[KWLStartImageDuration] = *duration;
  if (enabled && !enabled->is_null()) entries[KWLStartImageEnabled] = *enabled;
  std::optional<std::string> imageURL;
  if (url && url->is_string()) imageURL = KWLUtility::imageURL(url->get<std::string>(), 1, 640, 1136, "jpg");
  const std::string path = KWLUtility::kvsPath();
  // The block owns copies of all it needs, since `reply` may be gone by the time it runs.
  imageQueue_->async([entries = std::move(entries), imageURL, path]() mutable {
    if (imageURL) {
      if (auto bytes = downloadImage(*imageURL)) entries[KWLStartImage] = foundation::dataValue(*bytes);
    }
    // Written after the download so that one write holds all the entries. If the download failed,
    // the list is still written, without the image.
    if (auto s = foundation::writePropertyList(path, entries, foundation::PlistNulls::Drop); !s) {
      foundation::logWarning(kLog, "kvs.plist not written: " + s.error().message);
    }
  });
}

// The queue is serial, so `done` is reached only after the image work queued before this call,
// whether that succeeded or not. It then runs on the main queue.
void KWLPing::whenStartImageWritten(std::function<void()> done) {
  imageQueue_->async([done = std::move(done)] { foundation::mainQueue().async(done); });
}

void KWLPing::saveBatchLikeTimeInterval(const foundation::Value* value) {
  const foundation::Value interval = value && !value->is_null() ? *value : foundation::Value(2);
  auto stored = defaults().object(KWLBatchLikeTimeIntervalKey);
  // Numbers are compared as doubles, so a stored 2 and a received 2.0 count as equal and nothing
  // is written. A value that is not a number never matches and is stored each time.
  const bool same = stored && stored->is_number() && interval.is_number() &&
                    stored->get<double>() == interval.get<double>();
  if (same) return;
  defaults().set(KWLBatchLikeTimeIntervalKey, interval);
  defaults().synchronize();
}

void KWLPing::savePayWay(const foundation::Value* value) {
  foundation::Value ways = foundation::Value::array({"iap"});
  if (value && value->is_array()) ways = *value;
  defaults().set(KWLPayWayKey, ways);
  defaults().synchronize();
}

// Anything but an array leaves both the stored banners and the model untouched, whereas an empty
// array replaces them.
void KWLPing::saveBanner(const foundation::Value* banners, const foundation::Value* location) {
  if (!banners || !banners->is_array()) return;
  defaults().set(KWLLiveBannerKey, *banners);
  defaults().synchronize();
  foundation::Value info{{"banner", *banners}};
  if (location && !location->is_null()) info["location"] = *location;
  KWLBannerModel::shareInstance().setBannerInfoDict(std::move(info));
}

void KWLPing::saveEnable(const foundation::Value* value, std::string_view key) {
  // Off unless the reply clearly says on: true or 1 gives on, while 0, null, the text "1" or an
  // absent key gives off, even if the flag was on before.
  bool on = false;
  if (value && value->is_boolean()) on = value->get<bool>();
  else if (value && value->is_number()) on = value->get<double>() != 0;
  defaults().setBool(key, on);
  defaults().synchronize();
}

void KWLPing::saveUpdateInfo(const foundation::Value* value) {
  // An absent or malformed entry still reaches the preferences, as nullopt, instead of being
  // skipped.
  auto info = value && value->is_object() ? KWLBaseModel::objectWithKeyValues<KWLUpdateInfo>(value) : nullptr;
  KWLPreferences::sharedInstance().setUpdateInfo(info ? std::optional(info->encodeWithCoder()) : std::nullopt);
}

void KWLPing::savePublicComment(const foundation::Value* value, std::string_view key) { saveEnable(value, key); }
