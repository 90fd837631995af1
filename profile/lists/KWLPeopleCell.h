#pragma once
// A user row for people lists: avatar, name, the received likes (plain lists) or the fans
// count ("recommended" lists), a two-line bio and an image follow button that follows or
// unfollows with one tap, showing the new state at once, taking no taps until the server
// answers, and going back when it refuses. The fans count moves with it, never below 0. The
// row's height follows from the bio. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLUser;

class KWLPeopleCell : public ui::TableViewCell {
 public:
  explicit KWLPeopleCell(const std::string& reuseIdentifier);

  // `type`: nullopt for a plain list (likes), "recommended" (fans); others show neither.
  void setupPeopleCellWithUser(const std::shared_ptr<KWLUser>& user, const std::optional<std::string>& type);
  static double peopleCellHeight(const std::shared_ptr<KWLUser>& user);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  ui::Label& userNameLabel() { return *userNameLabel_; }
  ui::Button& loveNumberButton() { return *loveNumberButton_; }
  ui::Label& fansNumberLabel() { return *fansNumberLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::Button& followButton() { return *followButton_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void addButtonAction();

  std::shared_ptr<KWLUser> user_;
  // The user of the follow or unfollow request this row sent and still waits for, and the
  // state it asked for: a row filled again for that user shows that state and takes no tap.
  std::shared_ptr<KWLUser> pendingUser_;
  bool pendingFollow_ = false;
  std::shared_ptr<ui::View> avatarContainerView_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Label> userNameLabel_;
  std::shared_ptr<ui::Button> loveNumberButton_;
  std::shared_ptr<ui::Label> fansNumberLabel_;
  std::shared_ptr<ui::Label> bioLabel_;
  std::shared_ptr<ui::Button> followButton_;
  std::shared_ptr<ui::View> lineView_;
  double kavatarPadding_ = 10;
  double kLeftPadding_ = 50;
};
