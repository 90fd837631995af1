#pragma once
// The broadcast-wide banner: one "public" comment at a time (a gift sent somewhere on the
// service) crosses the banner from right to left as a row of gift picture, sender, "送给",
// receiver and gift description; comments arriving meanwhile wait in order. The close
// button cuts the current crossing short. Taps report users only while the server's
// KWLPublicCommentInfoPopUserInfoCard switch is on. Main queue only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLCommentModel;
class KWLUser;

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

inline constexpr const char* KWLPublicCommentInfoPopUserInfoCard = "KWLPublicCommentInfoPopUserInfoCard";

class KWLDanmuBroadcastView : public ui::View {
 public:
  static constexpr double kRowHeight = 43;
  static constexpr double kDefaultSeconds = 5;

  static std::shared_ptr<KWLDanmuBroadcastView> make(const ui::Rect& frame);

  void addAllBroadcastDanmu(const std::shared_ptr<KWLCommentModel>& comment);
  void animationStart(std::function<void()> block) { animationStart_ = std::move(block); }
  void animationCompleted(std::function<void()> block) { animationComplete_ = std::move(block); }
  void showUserInfo(std::function<void(const std::shared_ptr<KWLUser>&)> block) { showUserInfo_ = std::move(block); }

  bool isShowing() const { return showing_; }
  const std::vector<std::shared_ptr<KWLCommentModel>>& tmpBroadcastArr() const { return waiting_; }
  ui::View& bgView() { return *bgView_; }
  ui::Button& userBtn() { return *userBtn_; }
  ui::Button& toUserBtn() { return *toUserBtn_; }
  ui::Button& closeBtn() { return *closeBtn_; }
  ui::Label& sendLabel() { return *sendLabel_; }
  ui::Label& giftLabel() { return *giftLabel_; }

  void closeBtnClicked();
  void showToUserCard();
  void userBtnClicked(long tag);
  void layoutSubviews() override;

 private:
  explicit KWLDanmuBroadcastView(const ui::Rect& frame);
  void setUp();
  void addTask(const std::shared_ptr<KWLCommentModel>& comment);
  void showWithTask(const std::shared_ptr<KWLCommentModel>& comment);
  void loadData();
  void endShowing();
  void showUser(const std::shared_ptr<KWLUser>& user);
  void layoutRow();

  std::vector<std::shared_ptr<KWLCommentModel>> waiting_;
  bool showing_ = false;
  std::shared_ptr<KWLCommentModel> commentModel_;
  std::shared_ptr<ui::View> bgView_;
  std::shared_ptr<ui::ImageView> giftImageView_;
  std::shared_ptr<ui::Button> userBtn_, toUserBtn_, closeBtn_;
  std::shared_ptr<ui::Label> sendLabel_, giftLabel_;
  std::function<void()> animationStart_, animationComplete_;
  std::function<void(const std::shared_ptr<KWLUser>&)> showUserInfo_;
};
