#include "account/KWLAccAuthenticationModel+KWLAdditions.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLPhoneNumber.h"
#include "models/account/KWLRealNameCertificate.h"
#include "models/account/KWLVIP.h"
#include "models/account/KWLVideoCertificate.h"
#include "models/app/KWLUser.h"

std::string kwl_authPhoneNumberDisplayStr(const KWLAccAuthenticationModel& model) {
  if (model.isAuthPhoneNumber()) return *model.phoneNumber()->lineNumber();
  return KWLLocalizedString("未绑定");
}

std::string kwl_authRealNameDisplayStr(const KWLAccAuthenticationModel& model) {
  switch (kwl_realnameStatus(model.realNameCert())) {
    case 1: return KWLLocalizedString("正在审核");
    case 2: return KWLLocalizedString("已认证");
    case 3: return KWLLocalizedString("认证失败");
    default: return KWLLocalizedString("未认证");
  }
}

std::string kwl_authVIPDisplayStr(const KWLAccAuthenticationModel& model) {
  const auto status = model.vipCert() ? model.vipCert()->VIPStatus() : 0;
  if (status == 2) return KWLLocalizedString("已认证");
  if (status == 1) return KWLLocalizedString("正在审核");
  return KWLLocalizedString("未认证");
}

std::string kwl_authVideoDisplayStr(const KWLAccAuthenticationModel& model) {
  const auto status = model.videoCert() ? model.videoCert()->videoStatus() : 0;
  if (status == 1) return KWLLocalizedString("正在审核");
  if (status == 2) return KWLLocalizedString("已认证");
  return KWLLocalizedString("未认证");
}

ui::Color kwl_colorWithAuthStatus(bool authenticated) {
  return authenticated ? KWLConfig::liveTitleColor() : KWLConfig::defaultRedColor();
}

void kwl_canBroadcastHandle(
    const KWLAccAuthenticationModel& model,
    const std::function<void(bool, std::optional<std::string>, std::optional<std::string>, std::int64_t)>& handle) {
  if (!handle) return;
  bool may = true;
  std::optional<std::string> message;
  std::string detail;
  std::int64_t code = 0;
  auto fail = [&](const char* line, std::int64_t failedCode) {
    may = false;
    message = KWLLocalizedString("开播前，请进行以下操作");
    detail += "\n" + KWLLocalizedString(line);
    code = failedCode;
  };
  const auto user = KWLUtility::currentUser();
  if (model.isAvatarCertEnable() && user && user->isDefaultAvatar().value_or(false)) {
    may = false;
    message = KWLLocalizedString("请设置您的头像");
    code = 2;
  }
  if (model.isVideoCertEnable() && !model.isAuthVideo()) fail(" - 视频认证", 4);
  if (model.isAlipayCertEnable() && !model.isBindAlipay()) fail(" - 支付宝绑定", 1);
  if (model.isRealNameCertEnable() && !model.isAuthRealName()) fail(" - 实名认证", 5);
  handle(may, message, detail.empty() ? std::nullopt : std::optional<std::string>(detail), code);
}
