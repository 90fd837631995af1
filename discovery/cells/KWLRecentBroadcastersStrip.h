#pragma once
// The content of the two "最近的直播" strips (a collection cell and a table header): the
// two lines "最近的直播" and "刚刚开始的直播", up to three overlapping round avatars of
// recent broadcasters (22 pt apart, the last 32 pt from the right edge) and an arrow.
// The texts follow the app language while the strip lives. Main queue only.
#include <array>
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

class KWLUser;

namespace ui {
class ImageView;
class Label;
class View;
}  // namespace ui

class KWLRecentBroadcastersStrip {
 public:
  // Builds the views into `parent`, which the strip's owner keeps.
  explicit KWLRecentBroadcastersStrip(ui::View& parent);

  ui::Label& topLable() { return *topLable_; }
  ui::Label& bottomLable() { return *bottomLable_; }
  ui::View& avatarContainer(int index) { return *containers_.at(static_cast<std::size_t>(index)); }
  ui::ImageView& avatarView(int index) { return *avatars_.at(static_cast<std::size_t>(index)); }
  ui::ImageView& accessory() { return *accessory_; }

  // Shows the first three users' avatars; a null list changes nothing.
  void recentCellUsers(const std::vector<std::shared_ptr<KWLUser>>* users);
  // Places the views in a parent of `width` x `height`.
  void layout(double width, double height);

 private:
  void setTexts();

  std::shared_ptr<ui::Label> topLable_, bottomLable_;
  std::array<std::shared_ptr<ui::View>, 3> containers_;
  std::array<std::shared_ptr<ui::ImageView>, 3> avatars_;
  std::array<double, 3> rightInsets_{32, 32, 32};
  std::shared_ptr<ui::ImageView> accessory_;
  foundation::Observer languageObserver_;
};
