#pragma once
// A scripted social SDK for tests: installed or not, and the sign-in answers in order
// (when none is scripted: "not installed" or a failure). Answers on the main queue.
// Calls: "register_app" {app_id}, "sign_in", "sign_out", "open_url" {url, with_delegate},
// "auth_request" {scope, state}, "share" {scene, title?, page_url?, description?}; the
// app's requests are taken while installed and answered only by what a test hands back.
// A URL handed over with a delegate gets the scripted responses, in order (onResp). Any thread.
#include <deque>
#include <mutex>

#include "platform/services/CallLog.h"
#include "platform/services/SocialSdk.h"

namespace services {

class FakeSocialSdk : public SocialSdk {
 public:
  explicit FakeSocialSdk(SocialSite site, bool installed = true) : site_(site), installed_(installed) {}

  SocialSite site() const override { return site_; }
  bool isInstalled() const override;
  void registerApp(const std::string& appId) override;
  void signIn(std::function<void(const foundation::Result<SocialAccount>&)> completion) override;
  void signOut() override;
  bool handleOpenURL(const std::string& url) override;
  bool handleOpenURL(const std::string& url, SocialApiDelegate& delegate) override;
  bool sendAuthRequest(const std::string& scope, const std::string& state) override;
  bool sendShareRequest(const SocialShareMessage& message) override;

  void setInstalled(bool installed);
  void scriptSignIn(foundation::Result<SocialAccount> answer);
  // The response the next URL handed over with a delegate carries.
  void scriptOpenURLResponse(foundation::Value response);
  // The delegate of the last URL handed over with one (identity only; never dereferenced).
  const SocialApiDelegate* lastURLDelegate() const;
  // A ready-made account for the site with the given user id.
  static SocialAccount account(SocialSite site, std::string userId, std::string accessToken = "token");

  CallLog calls;

 private:
  SocialSite site_;
  mutable std::mutex mutex_;
  bool installed_;
  std::deque<foundation::Result<SocialAccount>> answers_;
  std::deque<foundation::Value> urlResponses_;
  const SocialApiDelegate* lastURLDelegate_ = nullptr;
};

}  // namespace services
