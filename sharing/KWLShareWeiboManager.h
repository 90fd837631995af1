#pragma once
// The system's one contact with Weibo: registers the app, signs the user in or binds a
// Weibo account through the SDK's authorization, keeps the access and refresh tokens in
// the keychain (never in the plain preferences), renews the token before a share and posts
// the status itself over Weibo's web API ("/oauth2/access_token", "/2/statuses/share.json"
// through KWLShareWebAPI), or, without a stored token, hands the post to the Weibo app.
// forgetTokens() drops the tokens from memory and the keychain; every sign-out calls it.
//
// Every flow answers once: a failed renewal or post reaches the share's failure block.
// Threads: main queue, except shareWeiboMessage, which may run on the hub's share queue
// (it downloads the picture there) and moves to the main queue for the rest.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/SocialSdk.h"

class KWLShareWeiboManager : public services::SocialApiDelegate {
 public:
  using Success = std::function<void(const foundation::Value&)>;
  using Failure = std::function<void(const std::optional<foundation::Error>&)>;
  static constexpr const char* kErrorDomain = "sharing.weibo";

  static KWLShareWeiboManager& shareInstance();

  void registerApp();
  bool isWeiboAppInstalled() const;
  bool handleOpenURL(const std::string& url);

  void loginWeiboWithSuccess(Success success, Failure failure);
  void bindSuccess(Success success, Failure cancel, Failure failure, std::function<void()> sendFailure);
  // Signs out of the SDK and forgets the tokens; the blocks are not called.
  void logoutWeiboWithSuccess(std::function<void()> success, std::function<void()> failure);

  void shareWeiboMessage(const std::optional<std::string>& text, const std::optional<std::string>& imageURL,
                         Success success, Failure failure);
  // Posts the status over the web API with the current token ("share_2.jpg" as the
  // picture name when no address is given).
  void sendWeiboMessage(const std::optional<std::string>& text, const std::optional<std::string>& imageURL,
                        Success success, Failure failure);
  // The picture's own bytes for the post below.
  struct ImageData {
    std::string bytes;
  };
  // The same post with the given picture's bytes (Base64 in the form's "pic") and no
  // picture address; no picture at all when the bytes are empty.
  void sendWeiboMessage(const std::optional<std::string>& text, const ImageData& imageData, Success success,
                        Failure failure);
  // Renews the token with the refresh token; the completion gets the reply or the failure.
  void sendRefreshTokenRequest(std::function<void(const foundation::Result<foundation::Value>&)> completion);
  // Reads the stored token; returns the stored refresh token while the stored expiry lies
  // in the future (and keeps it), else nullopt.
  std::optional<std::string> refershWeiboLoginInfo();

  void forgetTokens();
  const std::optional<std::string>& weiboToken() const { return weiboToken_; }
  const std::optional<std::string>& refreshToken() const { return refreshToken_; }

  void onResp(const foundation::Value& response) override;
  void resetForTesting();

 private:
  struct PendingShare {
    Success success;
    Failure failure;
  };
  void signIn(Success success, Failure cancel, bool bind, Failure bindFailure);
  void shareThroughApp(const std::optional<std::string>& text, std::string imageData, Success success, Failure failure);
  void answerShare(bool ok, const std::optional<foundation::Error>& error);

  std::optional<std::string> weiboToken_, weiboCurrentUserID_, refreshToken_;
  std::optional<PendingShare> pendingShare_;
};
