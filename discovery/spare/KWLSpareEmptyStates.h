#pragma once
// Small empty states for the feeds and rank lists, and an avatar with a place medal:
//   KWLBroadcastBlankCell      a row saying none of the followed users is live, with a
//                              button to the hot list ("关注的人都没有在直播", "查看最热直播");
//   KWLLiveCradEmptyCell       a card pointing to the rank boards ("去排行榜发现更多用户");
//   KWLLiveFollowingBlankView  a framed view pointing to the rank boards, reacting as soon
//                              as a finger touches it;
//   KWLRankAvatarView          a round avatar with the medal of ranks 0 to 2 over its edge.
// The two pointing to the rank boards set their tip again after a language change. A button
// without its callback does nothing. Main queue only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}

class KWLBroadcastBlankCell : public ui::TableViewCell {
 public:
  explicit KWLBroadcastBlankCell(const std::string& reuseIdentifier);
  ui::ImageView& backgroundImageView() { return *backgroundImageView_; }
  ui::Label& descriptionLabel() { return *descriptionLabel_; }
  ui::Button& showHotButton() { return *showHotButton_; }
  void setShowHotBlock(std::function<void()> block) { showHotBlock_ = std::move(block); }
  void showHot();
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> backgroundImageView_;
  std::shared_ptr<ui::Label> descriptionLabel_;
  std::shared_ptr<ui::Button> showHotButton_;
  std::shared_ptr<ui::Label> firstLabel_;
  std::shared_ptr<ui::Label> secondLabel_;
  std::function<void()> showHotBlock_;
};

class KWLLiveCradEmptyCell : public ui::CollectionViewCell {
 public:
  explicit KWLLiveCradEmptyCell(const ui::Rect& frame);
  ui::Label& tipLabel() { return *tipLabel_; }
  void changeLanguage();
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::ImageView> image_;
  std::shared_ptr<ui::Label> tipLabel_;
  foundation::Observer languageObserver_;
};

class KWLLiveFollowingBlankView : public ui::View {
 public:
  explicit KWLLiveFollowingBlankView(const ui::Rect& frame);
  ui::View& buttonView() { return *buttonView_; }
  ui::Label& tipLabel() { return *tipLabel_; }
  ui::Button& button() { return *button_; }
  void setShowRank(std::function<void()> block) { showRank_ = std::move(block); }
  void showRank();
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> buttonView_;
  std::shared_ptr<ui::ImageView> image_;
  std::shared_ptr<ui::Button> button_;
  std::shared_ptr<ui::Label> tipLabel_;
  std::function<void()> showRank_;
  foundation::Observer languageObserver_;
};

class KWLRankAvatarView : public ui::View {
 public:
  KWLRankAvatarView(std::shared_ptr<const ui::Image> avatar, long rank);
  void setAvatarWithURL(const std::string& url);
  long rank() const { return rank_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::ImageView& rankImageView() { return *rankImageView_; }
  ui::Size intrinsicContentSize() const override { return {48, 40}; }
  static ui::Size avatarSize() { return {40, 40}; }
  static ui::Size rankIconSize() { return {17, 22}; }
  void layoutSubviews() override;

 private:
  long rank_ = 0;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::ImageView> rankImageView_;
};
