#pragma once
// A user row for search results, label lists and the rank boards' follow lists: avatar
// with a live badge, name, station number, earnings and up to two lines of bio, the follow
// button and, while the user is followed, a notification indicator (disabled: no live
// notices) that takes no taps. The follow button takes no taps while its request runs. The
// row draws any row model that offers what it reads (the rank lists' view model adopts
// KWLSearchFriendRowModel). Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TableViewCell.h"

class KWLEnlargeButton;

// What the row reads of its model; `following` and `noDisturb` changes reach the row
// through `setStateObserver`.
class KWLSearchFriendRowModel {
 public:
  virtual ~KWLSearchFriendRowModel() = default;
  virtual std::string avatarURL() const = 0;
  virtual std::optional<ui::AttributedString> attributedUsername() const = 0;
  virtual std::string username() const = 0;
  virtual std::optional<ui::AttributedString> attributedEarning() const = 0;
  virtual std::optional<ui::AttributedString> attributedBio() const = 0;
  virtual std::string bio() const = 0;
  virtual std::optional<ui::AttributedString> attributedSlug() const = 0;
  virtual bool isHideFollowBtn() const = 0;
  virtual bool isLive() const = 0;
  virtual bool following() const = 0;
  virtual bool noDisturb() const = 0;
  virtual double cellHeight() const = 0;
  virtual void setCellHeight(double height) = 0;
  // Unfollows a followed user, else follows with `noDisturb`; `complete` runs once either way.
  virtual void toggleFollowStatusWithNoDisturb(bool noDisturb, std::function<void()> complete) = 0;
  // The row's callback for later `following` or `noDisturb` changes (an empty one removes it).
  virtual void setStateObserver(std::function<void()> observer) = 0;
};

class KWLSearchFriendCell : public ui::TableViewCell {
 public:
  explicit KWLSearchFriendCell(const std::string& reuseIdentifier);
  ~KWLSearchFriendCell() override;

  static double cellHeightWithViewModel(KWLSearchFriendRowModel& viewModel);
  // The process-wide measuring row, made on first use.
  static KWLSearchFriendCell& fakeCell();
  const std::shared_ptr<KWLSearchFriendRowModel>& viewModel() const { return viewModel_; }
  void setViewModel(std::shared_ptr<KWLSearchFriendRowModel> viewModel);
  void toggleFollowStatusWithNoDistrub(bool noDisturb);

  ui::ImageView& avatar() { return *avatar_; }
  ui::Label& usernameLabel() { return *usernameLabel_; }
  ui::Label& slugLabel() { return *slugLabel_; }
  ui::Label& earningLabel() { return *earningLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::Button& followButton() { return *followButton_; }
  ui::Button& notificationButton();
  ui::ImageView& liveBadge() { return *liveBadge_; }
  ui::View& lineView() { return *lineView_; }
  double followButtonWidth() const { return followWidth_; }

  void layoutSubviews() override;

 protected:
  // A row whose avatar starts `avatarLeading` points in (rows with a place column).
  KWLSearchFriendCell(const std::string& reuseIdentifier, double avatarLeading);
  // Lays the row out for `width`; returns the height its texts need.
  virtual double place(double width);
  // Measures `viewModel` on `measuring` once, keeping the height in the model.
  static double measure(KWLSearchFriendCell& measuring, KWLSearchFriendRowModel& viewModel);

 private:
  void applyState();
  static double widthForLanguage();

  std::shared_ptr<ui::ImageView> avatar_;
  std::shared_ptr<ui::Label> usernameLabel_;
  std::shared_ptr<ui::Label> slugLabel_;
  std::shared_ptr<ui::Label> earningLabel_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Button> followButton_;
  std::shared_ptr<KWLEnlargeButton> notificationButton_;
  std::shared_ptr<ui::ImageView> liveBadge_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<KWLSearchFriendRowModel> viewModel_;
  double followWidth_ = 60;
  double avatarLeading_ = 15;
  foundation::Observer languageObserver_;
};
