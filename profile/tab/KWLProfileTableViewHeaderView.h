#pragma once
// The white band at the top of the own profile tab: the user's round avatar, name, station
// number and bio, with an arrow at the right. A tap on the band is reported by `container`;
// a tap on the station number sends the user's slug (nullopt when unset) on shareSubject.
// The band rides up with the table once its offset passes -64, by at most its own height
// (updateSubViewWithScrollOffset). Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Subject.h"
#include "platform/ui/View.h"

class KWLUser;
namespace ui {
class Button;
class ImageView;
class Label;
}

class KWLProfileTableViewHeaderView : public ui::View {
 public:
  KWLProfileTableViewHeaderView(const ui::Rect& frame, std::shared_ptr<KWLUser> user);
  void updateViewWithUser(std::shared_ptr<KWLUser> user);
  void updateSubViewWithScrollOffset(ui::Point offset);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  rx::Subject<std::optional<std::string>>& shareSubject() { return shareSubject_; }
  ui::Button& container() { return *container_; }
  ui::Button& domainNameBtn() { return *domainNameBtn_; }
  ui::Label& userNameLabel() { return *userNameLabel_; }
  ui::Label& bioLabel() { return *bioLabel_; }
  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLUser> user_;
  rx::Subject<std::optional<std::string>> shareSubject_;
  std::shared_ptr<ui::ImageView> avatarImageView_, accessory_;
  std::shared_ptr<ui::Label> userNameLabel_, bioLabel_;
  std::shared_ptr<ui::Button> container_, domainNameBtn_;
};
