#pragma once
// The own profile tab's campaign read: "/api/v4/getCampaigns", no parameters of its own,
// yields one row model per element of data.campaigns in order (title, the description in
// red as the value, "showCampaignViewController:", action, image_url, url); an absent or
// empty list yields none. Fails with the API client's error after its 401 rule.
// The location reset: "/api/v4/resetLocation", no parameters of its own, yields the user
// of data.me (a reply without one fails).
// Main queue only; values arrive there.
#include <memory>
#include <vector>

#include "platform/rx/Signal.h"

class KWLProfileModel;
class KWLUser;

class KWLNetworkingManagerProfile {
 public:
  static rx::Signal<std::vector<std::shared_ptr<KWLProfileModel>>> obtainCampaigns();
  static rx::Signal<std::shared_ptr<KWLUser>> resetLocation();
};
