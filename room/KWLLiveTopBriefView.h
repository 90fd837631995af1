#pragma once
// The strip at the top of the viewer's room that introduces the broadcaster: avatar, name,
// place (or "LIVE") and a follow button that offers itself for a few seconds while the
// viewer does not follow the broadcaster yet, then folds away. It knows nothing of the
// server: a tap on the follow button runs `followBlock`, a tap anywhere else on the strip
// `showUserBlock`, each with the broadcast's user. Its width is its intrinsic width, which
// it applies to its own frame (origin and height stay the owner's).
//
// The strip reacts to three changes, each skipping a repeated value: a new broadcast
// identifier folds the button; a known follow state of the broadcast's user styles the
// button, shows or folds it after 2 s and folds it after 10 s; a new broadcast object
// fills avatar, name and place. `setLive` checks all three; `followStateChanged` the
// second, after the owner changed the user's follow state. Main queue only; both timers
// run on the main run loop.
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

class KWLBroadcast;
class KWLUser;

namespace foundation {
class Timer;
}
namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLLiveTopBriefView : public ui::View {
 public:
  using UserBlock = std::function<void(const std::shared_ptr<KWLUser>&)>;
  static constexpr double kHeight = 34;
  static constexpr double kOfferDelaySeconds = 2;
  static constexpr double kFoldSeconds = 10;

  static std::shared_ptr<KWLLiveTopBriefView> make();
  KWLLiveTopBriefView();
  ~KWLLiveTopBriefView() override;

  const std::shared_ptr<KWLBroadcast>& live() const { return live_; }
  void setLive(std::shared_ptr<KWLBroadcast> live);
  void followStateChanged();
  void setFollowBlock(UserBlock block) { followBlock_ = std::move(block); }
  void setShowUserBlock(UserBlock block) { showUserBlock_ = std::move(block); }

  bool hideFollowButton() const { return hideFollowButton_; }
  ui::ImageView& avatar() { return *avatar_; }
  ui::Label& usernameLabel() { return *usernameLabel_; }
  ui::Label& detailLabel() { return *detailLabel_; }
  ui::Button& followButton() { return *followButton_; }
  double followButtonWidth() const;

  void onFollow();
  void tapAvatar();
  void hide(bool hide, double followButtonDelay);

  ui::Size intrinsicContentSize() const override;
  void layoutSubviews() override;
  void didMoveToSuperview() override;

 private:
  void commonInit();
  void foldFollowButton();
  void applyIntrinsicSize();

  std::shared_ptr<KWLBroadcast> live_;
  std::optional<std::int64_t> lastBroadcastID_;
  std::optional<std::optional<bool>> lastFollowing_;
  UserBlock followBlock_, showUserBlock_;
  bool hideFollowButton_ = false;
  std::shared_ptr<foundation::Timer> dismissTimer_, hideTimer_;
  std::shared_ptr<ui::ImageView> avatar_;
  std::shared_ptr<ui::View> separator_;
  std::shared_ptr<ui::Label> usernameLabel_, detailLabel_;
  std::shared_ptr<ui::Button> followButton_;
};
