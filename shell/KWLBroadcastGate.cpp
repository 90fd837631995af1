/*
 * Flattens the account's verification state into plain flags, then picks the next step by the
 * first rule that matches. fromBindings goes through fromAuthentication and adds the raw data, so
 * both sources are read the same way. decide looks at the flags and the status alone, not at the
 * two pointers.
 */
#include "shell/KWLBroadcastGate.h"

#include "models/account/KWLAccAuthenticationModel.h"
#include "models/account/KWLRealNameCertificate.h"
#include "platform/foundation/Json.h"

KWLBroadcastGate KWLBroadcastGate::fromAuthentication(std::shared_ptr<KWLAccAuthenticationModel> authentication) {
  KWLBroadcastGate g;
  // The defaults leave realNameRequired false, so decide answers OpenBroadcaster for a null model.
  if (!authentication) return g;
  g.realNameRequired = authentication->isRealNameCertEnable();
  g.videoRequired = authentication->isVideoCertEnable();
  g.realNameStatus = static_cast<int>(kwl_realnameStatus(authentication->realNameCert()));
  g.realNameApproved = authentication->isAuthRealName();
  g.videoApproved = authentication->isAuthVideo();
  // Moved last, because the lines above still read through the pointer.
  g.authentication = std::move(authentication);
  return g;
}

KWLBroadcastGate KWLBroadcastGate::fromBindings(const foundation::Value& data) {
  if (!data.is_object()) return {};
  KWLBroadcastGate g = fromAuthentication(KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(data));
  g.bindings = std::make_shared<const foundation::Value>(data);
  return g;
}

KWLBroadcastGateAction KWLBroadcastGate::decide() const {
  using A = KWLBroadcastGateAction;
  const bool R = realNameRequired, V = videoRequired, r = realNameApproved, v = videoApproved;
  const int s = realNameStatus;
  if (!R) return A::OpenBroadcaster;
  if (!V && r) return A::OpenBroadcaster;
  if (!V && (s == 0 || s == 3)) return A::RealNamePrompt;
  if (!V && s == 1) return A::WaitingMessage;
  if (V && r && v) return A::OpenBroadcaster;
  if (V && r && !v) return A::VideoCertificate;
  // A waiting real name (1) does not hold up the video step: v false gives VideoCertificate here,
  // v true falls to WaitingMessage below.
  if (V && s == 1 && !v) return A::VideoCertificate;
  if (V && (s == 0 || s == 3)) return A::RealNamePrompt;
  if (V && s == 1 && v) return A::WaitingMessage;
  return A::Unknown;
}
