// Server replies into every model through its key table: any JSON text as the reply, each
// model built from it, from its "data" member and from every list element under "data",
// then written back (keyValues, the archive) and rebuilt from its archive, which must give
// the same archive.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <typeinfo>

#include "fuzz/FuzzCheck.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLAccountBindStatus.h"
#include "models/account/KWLCertificateExtra.h"
#include "models/account/KWLCredentialType.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/account/KWLVIP.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "models/chat/KWLChatGroup.h"
#include "models/discovery/KWLBannerModel.h"
#include "models/discovery/KWLLabelCellModel.h"
#include "models/discovery/KWLTag.h"
#include "models/gifts/KWLGift.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/profile/KWLUserExternalLink.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "models/room/KWLVote.h"
#include "models/room/KWLVoteOption.h"
#include "models/settings/KWLLocation.h"
#include "models/settings/KWLSettings.h"
#include "models/settings/KWLUpdateInfo.h"
#include "models/sharing/KWLShareContent.h"
#include "models/sharing/KWLShareKvs.h"
#include "models/wallet/KWLAgencyRelation.h"
#include "models/wallet/KWLKVSAlipayModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"

namespace {

// What a screen reads of a model beyond its stored properties.
template <class M>
void readDerived(const M&) {}
void readDerived(const KWLGift& gift) {
  gift.giftMaxCombo();
  gift.isCustomGift();
  gift.isInvalid();
}
void readDerived(const KWLVote& vote) { vote.voteEndDate(); }
void readDerived(const KWLCommentModel& comment) {
  comment.commentType();
  const double speed = comment.commentSpeed();
  FUZZ_CHECK(speed > 0 && std::isfinite(speed));
  // The room's lines read these from the extra dictionary; a gift line builds its gift.
  for (const char* path : {"color", "url", "sponsor_product.url", "sponsor_product.description", "rolling", "duration",
                           "warn_broadcast_duration", ""}) {
    comment.extraValue(path);
    comment.extraNumber(path);
    comment.extraText(path);
  }
  if (auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(comment.extraValue("sponsor_product"))) readDerived(*gift);
}

template <class M>
void build(const foundation::Value& value) {
  auto model = KWLBaseModel::objectWithKeyValues<M>(value);
  if (!model) return;
  readDerived(*model);
  model->keyValues();
  const foundation::Value archive = model->archivedValues();
  M restored;
  restored.setArchivedValues(archive);
  if (restored.archivedValues() != archive) {
    std::fprintf(stderr, "%s archive %s\nrestored  %s\n", typeid(M).name(), foundation::toJsonText(archive).c_str(),
                 foundation::toJsonText(restored.archivedValues()).c_str());
  }
  FUZZ_CHECK(restored.archivedValues() == archive);
  KWLBaseModel::objectArrayWithKeyValuesArray<M>(value);
}

void buildEvery(const foundation::Value& value) {
  build<KWLAccAuthenticationModel>(value);
  build<KWLAccountBindStatus>(value);
  build<KWLAgencyRelation>(value);
  build<KWLBroadcast>(value);
  build<KWLCertificateExtra>(value);
  build<KWLChatGroup>(value);
  build<KWLCommentModel>(value);
  build<KWLCommentUserModel>(value);
  build<KWLCredentialType>(value);
  build<KWLFollowshipSetting>(value);
  build<KWLGift>(value);
  build<KWLLabelCellModel>(value);
  build<KWLMedia>(value);
  build<KWLPhoneNumber>(value);
  build<KWLPhoto>(value);
  build<KWLPhotoComment>(value);
  build<KWLRealNameCertificate>(value);
  build<KWLRemoteNotificationUserInfo>(value);
  build<KWLSettings>(value);
  build<KWLShareContent>(value);
  build<KWLShareKvs>(value);
  build<KWLTag>(value);
  build<KWLUpdateInfo>(value);
  build<KWLUser>(value);
  build<KWLUserExternalLink>(value);
  build<KWLVIP>(value);
  build<KWLVideoCertificate>(value);
  build<KWLVote>(value);
  build<KWLVoteOption>(value);
  // Archives kept on disk are read with the same conversions.
  if (auto location = KWLLocation::initWithCoder(value)) {
    FUZZ_CHECK(KWLLocation::initWithCoder(location->encodeWithCoder()).has_value());
  }
}

// Lists are built element by element by some forty models: past a few hundred elements more
// of them reach no new code and only cost time (a reply of 30,000 empty dictionaries took
// 12 s, past the run's time-out), so longer lists are cut, at every depth.
constexpr std::size_t kListElements = 256;

void capLists(foundation::Value& v) {
  if (v.is_array() && v.size() > kListElements) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(kListElements), v.end());
  }
  if (v.is_array() || v.is_object()) {
    for (auto& member : v) capLists(member);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = foundation::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  capLists(*reply);
  buildEvery(*reply);
  if (const auto* payload = foundation::find(*reply, "data")) {
    buildEvery(*payload);
    if (payload->is_object()) {
      for (const auto& [key, member] : payload->items()) buildEvery(member);
    }
  }
  // The key-value switches read straight from the reply.
  KWLKVSAlipayModel::shareInstance().alipayBindInfo(foundation::find(*reply, "alipay_bind"));
  KWLKVSAlipayModel::shareInstance().alipayH5JumpInfo(foundation::find(*reply, "alipay_h5_jump"));
  KWLBannerModel::shareInstance().setBannerInfoDict(*reply);
  KWLBannerModel::shareInstance().banners();
  return 0;
}
