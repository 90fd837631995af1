#pragma once
// A sponsor's round avatar button in the top sponsors strip: it remembers the sponsor it
// shows so a tap can report that user. Main queue only.
#include <memory>

#include "platform/ui/Button.h"

class KWLUser;

class KWLLivePatronButton : public ui::Button {
 public:
  using ui::Button::Button;

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  void setUser(std::shared_ptr<KWLUser> user) { user_ = std::move(user); }

 private:
  std::shared_ptr<KWLUser> user_;
};
