#pragma once
// The system's one contact with Facebook: starts its SDK, passes it opened URLs and the
// app's activation, signs the user in or binds an account (the SDK's login, then the
// user), signs out, and shares a link through the SDK's share dialog or the system's
// compose sheet. Each share keeps its own pair of blocks and calls one of them once when
// its dialog answers; an opened URL never calls a share's block. A login without the
// e-mail permission, or a binding whose login fails, answers with a failure.
// Main queue; shareFacebook… may be called on any thread and moves to the main queue.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class KWLShareFacebookManager {
 public:
  using Success = std::function<void(const foundation::Value&)>;
  using Failure = std::function<void(const std::optional<foundation::Error>&)>;
  static constexpr const char* kErrorDomain = "sharing.facebook";

  static KWLShareFacebookManager& shareInstance();

  void registerAppWithApplication(const foundation::Value& launchOptions);
  bool applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication);
  void applicationDidBecomeActive();

  void loginFacebookWithSuccess(Success success, Failure failure);
  void bindSuccess(Success success, Failure failure);
  // Calls the success block (with null) even when nobody was signed in.
  void logoutFacebookWithSuccess(Success success, Failure failure);

  void shareFacebookWithviewController(const std::optional<std::string>& imageURL,
                                       const std::optional<std::string>& contentURL,
                                       const std::optional<std::string>& contentTitle,
                                       const std::optional<std::string>& contentDescription, Success success,
                                       Failure failure);
};
