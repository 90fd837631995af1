#pragma once
// The server's gates before a broadcast: whether real-name and video verification are
// required, whether each is approved, and the real-name review state (0 not submitted,
// 1 waiting, 2 approved, 3 failed). The first rule that holds decides. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <memory>

#include "platform/foundation/Value.h"

class KWLAccAuthenticationModel;

enum class KWLBroadcastGateAction : unsigned char {
  Unknown = 0,
  OpenBroadcaster,
  RealNamePrompt,
  WaitingMessage,
  VideoCertificate,
};

struct KWLBroadcastGate {
  bool realNameRequired = false;  // certificate_enable
  bool videoRequired = false;     // video_certificate_enable
  bool realNameApproved = false;  // certificate.status "approved"
  bool videoApproved = false;     // video_certificate.status "approved"
  int realNameStatus = 0;
  // The verification state the gate was read from, handed to the real-name screen.
  std::shared_ptr<KWLAccAuthenticationModel> authentication;
  // The reply's data, handed to the video certificate screen (null when there was none).
  std::shared_ptr<const foundation::Value> bindings;

  // From the state KWLAuthManager stores (null: nothing required, nothing approved).
  static KWLBroadcastGate fromAuthentication(std::shared_ptr<KWLAccAuthenticationModel> authentication);

  // From the "data" of "/api/v4/getMyAccountBindings": missing or null switches read as
  // false; review states "unapproved" 0, "waiting" 1, "approved" 2, "failed" 3, else 0.
  static KWLBroadcastGate fromBindings(const foundation::Value& data);
  // Unknown when no rule holds (for example a required real name whose review is done
  // while the video is not required).
  KWLBroadcastGateAction decide() const;
};
