#pragma once
// A compact user row: avatar, name line and the small follow button. The button asks in a
// sheet: stop following a followed user, or follow with or without live notices; the row
// changes the user and its button only after the server accepted, by the request made, and
// a tap while a request is on its way is ignored. addPeople() is the one-tap toggle for a
// caller that wants no sheet: the button's selection flips at once (selected: following)
// and flips back when the server refuses. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLUser;
class KWLRankSearchFollowButton;
namespace ui {
class AlertView;
}

class KWLFollowerTableViewCell : public ui::TableViewCell {
 public:
  explicit KWLFollowerTableViewCell(const std::string& reuseIdentifier);

  void setupFollowerCellWithUser(const std::shared_ptr<KWLUser>& user);
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  ui::ImageView& avatar() { return *avatar_; }
  ui::Label& userNameLabel() { return *userNameLabel_; }
  KWLRankSearchFollowButton& addButton() { return *addButton_; }
  const std::shared_ptr<ui::AlertView>& lastSheet() const { return sheet_; }
  bool isRequesting() const { return requesting_; }
  // Follows when `sender` is now selected, else unfollows; ignored while a request runs.
  void addPeople(KWLRankSearchFollowButton& sender);

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void bindModel();
  void followTapped();
  void send(bool follow, bool noDisturb);

  std::shared_ptr<KWLUser> user_;
  std::shared_ptr<ui::ImageView> avatar_;
  std::shared_ptr<ui::Label> userNameLabel_;
  std::shared_ptr<KWLRankSearchFollowButton> addButton_;
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<ui::AlertView> sheet_;
  bool requesting_ = false;
};
