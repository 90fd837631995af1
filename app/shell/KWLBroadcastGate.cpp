/*
 * Reduces a JSON object to a few flags and a status number, then maps them to one action.
 * fromBindings does the reading; decide looks only at the stored results and takes the first rule
 * that holds.
 */
#include "app/shell/KWLBroadcastGate.h"

#include "platform/foundation/Json.h"

namespace {
// Both true and 1 count as set; the string "1" does not, nor does an absent key.
bool flag(const foundation::Value& data, const char* key) {
  const auto* v = foundation::find(data, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

int status(const foundation::Value& data, const char* path) {
  const auto text = foundation::textAt(data, path);
  if (!text) return 0;
  if (*text == "waiting") return 1;
  if (*text == "approved") return 2;
  if (*text == "failed") return 3;
  // An unrecognised text equals an absent one, and decide answers 0 like a failure, with the
  // real-name prompt.
  return 0;
}
}  // namespace

KWLBroadcastGate KWLBroadcastGate::fromBindings(const foundation::Value& data) {
  KWLBroadcastGate g;
  if (!data.is_object()) return g;
  g.realNameRequired = flag(data, "certificate_enable");
  g.videoRequired = flag(data, "video_certificate_enable");
  g.realNameStatus = status(data, "certificate.status");
  g.realNameApproved = g.realNameStatus == 2;
  g.videoApproved = status(data, "video_certificate.status") == 2;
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
  // While the real name is waiting, the video step can already be done; once v holds, the waiting
  // message follows.
  if (V && s == 1 && !v) return A::VideoCertificate;
  if (V && (s == 0 || s == 3)) return A::RealNamePrompt;
  if (V && s == 1 && v) return A::WaitingMessage;
  // Not reached when status is 0 to 3 and r equals s == 2, as fromBindings sets them for an
  // object.
  return A::Unknown;
}
