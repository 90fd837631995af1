/*
 * Plays back scripted sign-in answers and URL responses, first in first out, and logs the requests
 * it receives in `calls`. One mutex guards the installed flag, both queues and the remembered
 * delegate. Completions and delegates run after it is released, so they may call back into this
 * object. Script before triggering: an empty sign-in queue produces an error, and an empty
 * response queue makes handleOpenURL return false.
 */
#include "platform/services/FakeSocialSdk.h"

#include "platform/foundation/DispatchQueue.h"

namespace services {

using foundation::Value;

bool FakeSocialSdk::isInstalled() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void FakeSocialSdk::setInstalled(bool installed) {
  std::lock_guard lock(mutex_);
  installed_ = installed;
}

void FakeSocialSdk::registerApp(const std::string& appId) { calls.record("register_app", Value{{"app_id", appId}}); }

void FakeSocialSdk::scriptSignIn(foundation::Result<SocialAccount> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

// The answer is chosen and used up at the call, not when the main queue gets to it, so later
// scripting cannot change it. An empty completion still uses one up.
void FakeSocialSdk::signIn(std::function<void(const foundation::Result<SocialAccount>&)> completion) {
  calls.record("sign_in");
  std::optional<foundation::Result<SocialAccount>> answer;
  {
    std::lock_guard lock(mutex_);
    // A scripted answer wins over the installed flag: with installed_ false and one success
    // queued, the first sign-in succeeds and the second reports NotInstalled.
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else if (!installed_) {
      answer = foundation::Error{kSocialErrorDomain, static_cast<int>(SocialErrorCode::NotInstalled),
                                 std::string(socialSiteName(site_)) + " is not installed"};
    } else {
      answer = foundation::Error{kSocialErrorDomain, static_cast<int>(SocialErrorCode::Failed),
                                 "no sign-in answer scripted"};
    }
  }
  if (completion) {
    foundation::mainQueue().async([completion = std::move(completion), result = *answer] { completion(result); });
  }
}

void FakeSocialSdk::signOut() { calls.record("sign_out"); }

bool FakeSocialSdk::sendAuthRequest(const std::string& scope, const std::string& state) {
  calls.record("auth_request", Value{{"scope", scope}, {"state", state}});
  return isInstalled();
}

bool FakeSocialSdk::sendShareRequest(const SocialShareMessage& message) {
  Value fields{{"scene", message.scene}};
  if (message.title) fields["title"] = *message.title;
  if (message.pageURL) fields["page_url"] = *message.pageURL;
  if (message.description) fields["description"] = *message.description;
  calls.record("share", fields);
  return isInstalled();
}

bool FakeSocialSdk::handleOpenURL(const std::string& url) {
  calls.record("open_url", Value{{"url", url}, {"with_delegate", false}});
  return false;
}

// Unlike signIn, this answers before it returns, on the caller's thread. The delegate is
// remembered even when no response is queued.
bool FakeSocialSdk::handleOpenURL(const std::string& url, SocialApiDelegate& delegate) {
  calls.record("open_url", Value{{"url", url}, {"with_delegate", true}});
  std::optional<Value> response;
  {
    std::lock_guard lock(mutex_);
    lastURLDelegate_ = &delegate;
    if (!urlResponses_.empty()) {
      response = std::move(urlResponses_.front());
      urlResponses_.pop_front();
    }
  }
  // The lock is released by now: mutex_ is not recursive, and onResp may script another response
  // or hand over another URL.
  if (!response) return false;
  delegate.onResp(*response);
  return true;
}

void FakeSocialSdk::scriptOpenURLResponse(Value response) {
  std::lock_guard lock(mutex_);
  urlResponses_.push_back(std::move(response));
}

const SocialApiDelegate* FakeSocialSdk::lastURLDelegate() const {
  std::lock_guard lock(mutex_);
  return lastURLDelegate_;
}

SocialAccount FakeSocialSdk::account(SocialSite site, std::string userId, std::string accessToken) {
  SocialAccount a;
  a.site = site;
  a.userId = std::move(userId);
  a.accessToken = std::move(accessToken);
  return a;
}

}  // namespace services
