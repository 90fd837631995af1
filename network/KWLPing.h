#pragma once
// Loads the server's key-value settings ("/api/v4/getKVs") and spreads them over the user
// defaults, the banner and Alipay models, the update information and the start-image file
// "kvs.plist"; starts the data-centre host ranking with the hosts the reply names.
//
// The start image is downloaded and written on one serial queue of its own, in the order
// the replies arrived, so the file always holds the last reply's image; values a property
// list cannot hold (JSON null) are left out rather than making the write fail, and an
// image larger than kStartImageMaxBytes is not stored.
//
// Threads: ping() from any thread; the reply is applied on the main queue.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class KWLHostRanking;
namespace foundation {
class SerialQueue;
}

// User-defaults keys written from the key-value settings.
inline constexpr const char* KWLBatchLikeTimeIntervalKey = "KWLBatchLikeTimeIntervalKey";
inline constexpr const char* KWLPayWayKey = "KWLPayWayKey";
inline constexpr const char* KWLLiveBannerKey = "KWLLiveBannerKey";
inline constexpr const char* KWLPropertyTaiNoteEnableKey = "KWLPropertyTaiNoteEnableKey";
inline constexpr const char* KWLPropertyTaiNoteRecordEnableKey = "KWLPropertyTaiNoteRecordEnableKey";
inline constexpr const char* KWLPropertyGoldBarRecordEnableKey = "KWLPropertyGoldBarRecordEnableKey";
inline constexpr const char* KWLPropertyTaiNoteCashoutEnableKey = "KWLPropertyTaiNoteCashoutEnableKey";
inline constexpr const char* KWLPublicCommentInfoPopUserInfoCard = "KWLPublicCommentInfoPopUserInfoCard";
// Keys of "kvs.plist".
inline constexpr const char* KWLStartImageDuration = "KWLStartImageDuration";
inline constexpr const char* KWLStartImageEnabled = "KWLStartImageEnabled";
inline constexpr const char* KWLStartImage = "KWLStartImage";

class KWLPing {
 public:
  static constexpr const char* kGetKVsPath = "/api/v4/getKVs";
  // The largest start image kept; a longer download stores no image. (A full-screen
  // 640 x 1136 JPEG is well under 1 MB; the file is read whole at every launch.)
  static constexpr std::size_t kStartImageMaxBytes = 8u << 20;

  static KWLPing& shareInstance();

  // Sends "/api/v4/getKVs"; a success applies the reply, a failure changes nothing.
  void ping();
  // Applies a reply as a successful ping does (main queue).
  void applyReply(const foundation::Value& reply);

  // The store steps, one per kind of value.
  void saveStartImageInfo(const foundation::Value& reply);
  void saveBatchLikeTimeInterval(const foundation::Value* value);
  void savePayWay(const foundation::Value* value);
  void saveBanner(const foundation::Value* banners, const foundation::Value* location);
  void saveEnable(const foundation::Value* value, std::string_view key);
  void saveUpdateInfo(const foundation::Value* value);
  void savePublicComment(const foundation::Value* value, std::string_view key);

  KWLHostRanking& hostRanking();
  // Runs `done` on the main queue once every start-image write queued so far has finished.
  void whenStartImageWritten(std::function<void()> done);

 private:
  KWLPing();
  std::unique_ptr<KWLHostRanking> ranking_;
  std::unique_ptr<foundation::SerialQueue> imageQueue_;
};
