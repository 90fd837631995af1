/*
 * Ties the server's keys to the account model's fields and works out from those fields which
 * verifications count as passed. The isAuth checks look into the nested records the table names
 * and cache nothing, so a change through setAccountNameForSite or updatePhoneNumber shows at the
 * next read.
 */
#include "models/account/KWLAccAuthenticationModel.h"

#include "models/account/KWLCertificateExtra.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/account/KWLVIP.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/account/KWLVideoCertificateExtra.h"
#include "models/account/KWLVideoTips.h"
#include "models/base/KWLModelTable.h"

KWLAccAuthenticationModel::KWLAccAuthenticationModel() = default;
KWLAccAuthenticationModel::~KWLAccAuthenticationModel() = default;

const KWLModelTable& KWLAccAuthenticationModel::modelTable() const {
  // Built once, on the first call, and shared by every instance; it names members, not values, so
  // nothing in it may depend on one object's state.
  static const KWLModelTable table = [] {
    using M = KWLAccAuthenticationModel;
    KWLModelTable t;
    t.map<&M::phoneNumber_>("phoneNumber", "phonenumber")
        .map<&M::realNameCert_>("realNameCert", "certificate")
        .map<&M::realNameCertExtra_>("realNameCertExtra", "certificate_extra")
        .map<&M::vipCert_>("vipCert", "vip")
        .map<&M::videoCert_>("videoCert", "video_certificate")
        .map<&M::videoCertExtra_>("videoCertExtra", "video_certificate_extra")
        .map<&M::wechatName_>("wechatName", "wechat_username")
        .map<&M::weiboName_>("weiboName", "weibo_username")
        .map<&M::facebookName_>("facebookName", "facebook_username")
        .map<&M::twitterName_>("twitterName", "twitter_username")
        .map<&M::alipayName_>("alipayName", "alipay_username")
        .map<&M::videoCertEnable_>("videoCertEnable", "video_certificate_enable")
        .map<&M::realNameCertEnable_>("realNameCertEnable", "certificate_enable")
        .map<&M::avaterCertEnable_>("avaterCertEnable", "avatar_setting_enable")
        .map<&M::alipayCertEnable_>("alipayCertEnable", "alipay_binding_enable")
        .map<&M::tips_>("tips");
    return t;
  }();
  return table;
}

bool KWLAccAuthenticationModel::isAuthPhoneNumber() const {
  // Tests presence only: an empty calling code or line number still counts.
  return phoneNumber_ && phoneNumber_->callingCode() && phoneNumber_->lineNumber();
}

bool KWLAccAuthenticationModel::isAuthVIP() const { return vipCert_ && vipCert_->VIPStatus() == 2; }

// Needs no null test of its own, unlike its neighbours: kwl_realnameStatus gives 0 for an absent
// certificate. "approved" gives 2 and passes; "failed" gives 3 and does not.
bool KWLAccAuthenticationModel::isAuthRealName() const { return kwl_realnameStatus(realNameCert_) == 2; }

bool KWLAccAuthenticationModel::isAuthVideo() const { return videoCert_ && videoCert_->videoStatus() == 2; }

void KWLAccAuthenticationModel::setAccountNameForSite(const std::string& site, std::optional<std::string> name) {
  // Keys match by exact, case-sensitive text. An empty optional unbinds the account, while an
  // empty string still reads as bound, since the isBind checks ask only has_value().
  if (site == "wechat") wechatName_ = std::move(name);
  else if (site == "weibo") weiboName_ = std::move(name);
  else if (site == "facebook") facebookName_ = std::move(name);
  else if (site == "twitter") twitterName_ = std::move(name);
  else if (site == "alipay") alipayName_ = std::move(name);
}
