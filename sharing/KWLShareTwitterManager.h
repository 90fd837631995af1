#pragma once
// The system's contact with Twitter: sign-in and binding through the SDK's login (token
// and user), sign-out, and a share through the compose sheet with the title as its text
// and the page address attached (the description is not shown). Main queue;
// shareTwitter… may be called on any thread and moves to the main queue.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class KWLShareTwitterManager {
 public:
  using Success = std::function<void(const foundation::Value&)>;
  using Failure = std::function<void(const std::optional<foundation::Error>&)>;
  static constexpr const char* kErrorDomain = "sharing.twitter";

  static KWLShareTwitterManager& shareInstance();

  void loginTwitterWithSuccess(Success success, Failure failure);
  void bindSuccess(Success success, Failure failure);
  void logoutTwitterWithSuccess(Success success, Failure failure);
  void shareTwitterWithviewController(const std::optional<std::string>& contentURL,
                                      const std::optional<std::string>& contentTitle,
                                      const std::optional<std::string>& contentDescription, Success success,
                                      Failure failure);
  // A status posted through Twitter's REST API (the configured "web_origin" of "twitter"
  // stands for its host): the picture at the image service's 120 x 212 copy of `imageURL`,
  // downloaded off the main queue and sent as Base64 in lines of 64 ("media") with the text
  // ("status"), signed by the SDK's API client. The failure block hears only a request that
  // could not be built (no host, no signed-in account); a reply that is JSON records the
  // ad-tracking event 8; the success block is never called. Any thread.
  void shareTwitterMessage(const std::optional<std::string>& text, const std::optional<std::string>& imageURL,
                           Success success, Failure failure);
};

// Line: every operation returns at once without calling a block.
class KWLShareLineManager {
 public:
  static KWLShareLineManager& shareInstance();
  void loginLineWithSuccess(std::function<void(const foundation::Value&)>,
                            std::function<void(const std::optional<foundation::Error>&)>) {}
  void logoutLineWithSuccess(std::function<void(const foundation::Value&)>,
                             std::function<void(const std::optional<foundation::Error>&)>) {}
  void shareLineMessage(const std::optional<std::string>&, const std::optional<std::string>&,
                        std::function<void(const foundation::Value&)>,
                        std::function<void(const std::optional<foundation::Error>&)>) {}
};
