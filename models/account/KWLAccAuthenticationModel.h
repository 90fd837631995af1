#pragma once
// The user's bound outside accounts and verification state, and the verifications the
// server requires before broadcasting: the "data" of "/api/v4/getMyAccountBindings" and of
// "/api/v4/checkBroadcast". Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLCertificateExtra;
class KWLPhoneNumber;
class KWLRealNameCertificate;
class KWLVIP;
class KWLVideoCertificate;
class KWLVideoCertificateExtra;

class KWLAccAuthenticationModel : public KWLBaseModel {
 public:
  KWLAccAuthenticationModel();
  ~KWLAccAuthenticationModel() override;
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::shared_ptr<KWLPhoneNumber>, phoneNumber)   // "phonenumber"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLRealNameCertificate>, realNameCert)     // "certificate"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLCertificateExtra>, realNameCertExtra)   // "certificate_extra"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLVIP>, vipCert)               // "vip"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLVideoCertificate>, videoCert)  // "video_certificate"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLVideoCertificateExtra>, videoCertExtra)  // "video_certificate_extra"
  KWL_READONLY_PROPERTY(std::optional<std::string>, wechatName)         // "wechat_username"
  KWL_READONLY_PROPERTY(std::optional<std::string>, weiboName)          // "weibo_username"
  KWL_READONLY_PROPERTY(std::optional<std::string>, facebookName)       // "facebook_username"
  KWL_READONLY_PROPERTY(std::optional<std::string>, twitterName)        // "twitter_username"
  KWL_READONLY_PROPERTY(std::optional<std::string>, alipayName)         // "alipay_username"
  KWL_READONLY_PROPERTY(std::optional<bool>, videoCertEnable)           // "video_certificate_enable"
  KWL_READONLY_PROPERTY(std::optional<bool>, realNameCertEnable)        // "certificate_enable"
  KWL_READONLY_PROPERTY(std::optional<bool>, avaterCertEnable)          // "avatar_setting_enable"
  KWL_READONLY_PROPERTY(std::optional<bool>, alipayCertEnable)          // "alipay_binding_enable"
  KWL_READONLY_PROPERTY(std::optional<std::string>, tips)               // "tips"

  // The switches; missing or null reads as false.
  bool isVideoCertEnable() const { return videoCertEnable_.value_or(false); }
  bool isRealNameCertEnable() const { return realNameCertEnable_.value_or(false); }
  bool isAvatarCertEnable() const { return avaterCertEnable_.value_or(false); }
  bool isAlipayCertEnable() const { return alipayCertEnable_.value_or(false); }

  // Derived on every read.
  bool isAuthPhoneNumber() const;  // calling code and line number both present
  bool isAuthVIP() const;          // the VIP record is approved
  bool isAuthRealName() const;     // the real-name certificate is approved
  bool isAuthVideo() const;        // the video certificate is approved
  bool isBindWechat() const { return wechatName_.has_value(); }
  bool isBindWeibo() const { return weiboName_.has_value(); }
  bool isBindFacebook() const { return facebookName_.has_value(); }
  bool isBindTwitter() const { return twitterName_.has_value(); }
  bool isBindAlipay() const { return alipayName_.has_value(); }

  // Sets or clears the bound account name of a network ("wechat", "weibo", "facebook",
  // "twitter", "alipay"; any other key changes nothing), after a binding or an unbinding.
  void setAccountNameForSite(const std::string& site, std::optional<std::string> name);

  // Replaces the phone number (after a phone binding).
  void updatePhoneNumber(std::shared_ptr<KWLPhoneNumber> phoneNumber) { phoneNumber_ = std::move(phoneNumber); }
};
