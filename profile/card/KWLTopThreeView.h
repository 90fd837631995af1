#pragma once
// The row of a user's top three sponsors: three places of (h + 7) x h, h apart plus 17,
// each a round avatar h wide at x 7 with its medal (gold, silver, bronze; 14 x 22) over its
// lower left. A list fills the first min(n, 3) places in order and hides the rest; a tap
// on a shown avatar calls the block with its sponsor. Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class KWLUser;
namespace ui {
class ImageView;
}

class KWLTopThreeButton : public ui::Button {
 public:
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  void setUser(std::shared_ptr<KWLUser> user) { user_ = std::move(user); }

 private:
  std::shared_ptr<KWLUser> user_;
};

class KWLTopThreeView : public ui::View {
 public:
  using Block = std::function<void(const std::shared_ptr<KWLUser>&)>;
  explicit KWLTopThreeView(Block block);

  void updateWithUserArray(const std::vector<std::shared_ptr<KWLUser>>& users);
  void layoutSubviews() override;

  const std::vector<std::shared_ptr<KWLUser>>& userArray() const { return userArray_; }
  ui::View& container(int place) { return *containers_[place]; }
  KWLTopThreeButton& button(int place) { return *buttons_[place]; }
  ui::ImageView& medal(int place) { return *medals_[place]; }

 private:
  Block myBlock_;
  std::vector<std::shared_ptr<KWLUser>> userArray_;
  std::shared_ptr<ui::View> containers_[3];
  std::shared_ptr<KWLTopThreeButton> buttons_[3];
  std::shared_ptr<ui::ImageView> medals_[3];
};
