#pragma once
// The WeChat side of sharing and sign-in: whether WeChat is installed, its SDK's request
// and response callbacks and the web-page message to friends or Moments. Main queue.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class KWLShareWechatManager {
 public:
  static KWLShareWechatManager& shareInstance();

  bool wechatInstalled() const;
  void onWechatReq(const foundation::Value& request);
  void onWechatResp(const foundation::Value& response);

  struct SentMessage {
    std::string title, message, url;
    std::optional<std::string> image;
    long type = 0;  // 3 friends, 4 Moments
  };
  // A web-page message to WeChat friends (type 3) or Moments (type 4); other types do
  // nothing. Without WeChat the failure block runs.
  void shareWeChatTitle(const std::string& title, const std::string& message, const std::optional<std::string>& image,
                        const std::string& url, long type, std::function<void()> success,
                        std::function<void()> failure);
  // What was handed to WeChat, oldest first (the SDK stand-in keeps it for inspection).
  const std::vector<SentMessage>& sentMessages() const { return sent_; }
  void clearSentMessages() { sent_.clear(); }

 private:
  std::vector<SentMessage> sent_;
};
