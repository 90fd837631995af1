#pragma once
// The chat's configuration: the customer-service account's user id, which is also the
// identifier of the one-to-one conversation with it (Info.plist "ChatCustomerServiceID").
// Read once; any thread.
#include <string>

class KWLChatConfig {
 public:
  static KWLChatConfig& shareInstance();
  const std::string& customerServiceID() const { return chatCustomerServiceID_; }

 private:
  KWLChatConfig();
  std::string chatCustomerServiceID_;
};
