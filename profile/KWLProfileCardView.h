#pragma once
// The pop-up profile card of a user over the current screen: one card at a time (showing
// another replaces it). A room opens it for a user of that room, with the broadcast and
// whether the user is in it or is its broadcaster; a landscape room asks for the landscape
// layout. The card offers a message button for anyone but the signed-in user. Main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

class KWLUser;

namespace ui {
class Button;
}

class KWLProfileCardView : public ui::View {
 public:
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::function<void()> completion);
  // From a room: the card for the user in that broadcast. The completion is not called.
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, std::optional<std::int64_t> broadcastID,
                                      bool isInBroadcast, bool isBroadcastUser, std::function<void()> completion);
  // With the landscape layout when `landscape`. The completion is not called.
  static void showProfileCardWithUser(std::shared_ptr<KWLUser> user, bool shouldOrientation,
                                      std::function<void()> completion);
  // The card on screen, or null.
  static std::shared_ptr<KWLProfileCardView> current();
  void dismiss();

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  const std::optional<std::int64_t>& broadcastID() const { return broadcastID_; }
  bool isInBroadcast() const { return isInBroadcast_; }
  bool isBroadcastUser() const { return isBroadcastUser_; }
  bool isLandscape() const { return landscape_; }
  // The message button, shown for users other than the signed-in one.
  const std::shared_ptr<ui::Button>& messageButton() const { return messageButton_; }

  KWLProfileCardView();

 private:
  struct Extra {
    std::optional<std::int64_t> broadcastID;
    bool isInBroadcast = false;
    bool isBroadcastUser = false;
    bool landscape = false;
  };
  static std::shared_ptr<KWLProfileCardView> show(const std::shared_ptr<KWLUser>& user, const Extra& extra);

  std::shared_ptr<KWLUser> user_;
  std::optional<std::int64_t> broadcastID_;
  bool isInBroadcast_ = false;
  bool isBroadcastUser_ = false;
  bool landscape_ = false;
  std::shared_ptr<ui::Button> messageButton_;
};
