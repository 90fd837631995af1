#pragma once
// The user-enter banner: one fixed-position notice at a time (someone entering the room,
// for example) slides in over its "rolling" seconds, holds its "duration" seconds, then
// disappears; notices arriving meanwhile wait in order. A tap on it reports the notice's
// user. Main queue only.
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLCommentModel;
class KWLUser;
class KWLBroadcastCommentCellDelegate;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

class KWLUserEnterView : public ui::View {
 public:
  static std::shared_ptr<KWLUserEnterView> make();

  void addUserEnterDanmuku(const std::shared_ptr<KWLCommentModel>& comment);
  void setDelegate(std::weak_ptr<KWLBroadcastCommentCellDelegate> d) { delegate_ = std::move(d); }
  // The banner's size, from its background picture.
  ui::Size preferredSize() const;

  bool isShowing() const { return showing_; }
  const std::shared_ptr<KWLCommentModel>& commendModel() const { return commendModel_; }
  const std::vector<std::shared_ptr<KWLCommentModel>>& tmpBroadcastArr() const { return waiting_; }
  ui::Label& chatLabel() { return *chatLabel_; }
  ui::Button& coverBtn() { return *coverBtn_; }
  void showChatUserProfileCard();
  void layoutSubviews() override;

 private:
  KWLUserEnterView();
  void setUp();
  void addTask(const std::shared_ptr<KWLCommentModel>& comment);
  void showWithTask(const std::shared_ptr<KWLCommentModel>& comment);
  void endShowing();

  std::vector<std::shared_ptr<KWLCommentModel>> waiting_;
  bool showing_ = false;
  std::shared_ptr<KWLCommentModel> commendModel_;
  std::shared_ptr<ui::ImageView> bgImageView_;
  std::shared_ptr<ui::Label> chatLabel_;
  std::shared_ptr<ui::Button> coverBtn_;
  std::weak_ptr<KWLBroadcastCommentCellDelegate> delegate_;
};
