// What the app-link router and the push routing read from outside: the URL of an app link
// (scheme, host, path, the identifiers in it, the purchase link's package and channel) and
// a push payload (a JSON dictionary) with the link it carries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "platform/foundation/Json.h"

namespace {

void route(std::string_view url) {
  const auto parts = KWLURLParts::parse(url);
  FUZZ_CHECK(parts.scheme.size() <= url.size() && parts.host.size() <= url.size());
  for (const auto& component : parts.pathComponents) FUZZ_CHECK(component.size() <= url.size());
  parts.lastPathComponent();
  KWLRemoteNotificationUserInfo::parseBroadcastIDFromURL(url);
  KWLRemoteNotificationUserInfo::parseUserIDFromURL(url);
  KWLRemoteNotificationUserInfo::parseUserIDFromBroadcastUserURL(url);
  if (parts.pathComponents.size() >= 3) KWLRemoteNotificationUserInfo::longLongValue(parts.pathComponents[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  route(text);
  KWLRemoteNotificationUserInfo::longLongValue(text);

  const auto payload = foundation::parseJson(text);
  if (!payload) return 0;
  auto info = KWLBaseModel::objectWithKeyValues<KWLRemoteNotificationUserInfo>(*payload);
  if (!info) return 0;
  info->broadcastID();
  info->userID();
  if (info->url()) route(*info->url());
  return 0;
}
