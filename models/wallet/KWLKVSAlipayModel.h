#pragma once
// The server's Alipay switches: whether binding an Alipay account is offered (and the page
// that binds it), and whether the wallet sends the user to an Alipay web page instead.
// One object per process. Main queue.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class KWLKVSAlipayModel {
 public:
  static KWLKVSAlipayModel& shareInstance();

  // "enable" (read as a boolean) and "url", each only when present; no dictionary: nothing.
  void alipayBindInfo(const foundation::Value* info);
  // "enable" only when a number, "url" only when a text; no dictionary: nothing.
  void alipayH5JumpInfo(const foundation::Value* info);

  bool isBindEnable() const { return bindEnable_; }
  const std::optional<std::string>& bindURL() const { return bindURL_; }
  bool alipayToH5Enable() const { return alipayToH5Enable_; }
  const std::optional<std::string>& alipayToH5URL() const { return alipayToH5URL_; }

  // Back to the first-use state (tests).
  void reset();

 private:
  bool bindEnable_ = false;
  std::optional<std::string> bindURL_;
  bool alipayToH5Enable_ = false;
  std::optional<std::string> alipayToH5URL_;
};
