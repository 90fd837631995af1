#pragma once
// A row of the recommended users: avatar, name, the bio over as many lines as it needs and
// a follow button (" 已关注" / " 关注") whose taps go to the delegate. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

class KWLUser;
namespace ui {
class Button;
class ImageView;
class Label;
}

class KWLRecommendFocusTableViewCellDelegate {
 public:
  virtual ~KWLRecommendFocusTableViewCellDelegate() = default;
  virtual void RecommendFocusDidTapWithUser(const std::shared_ptr<KWLUser>& user) = 0;
};

class KWLRecommendFocusTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLRecommendFocusTableViewCell";
  explicit KWLRecommendFocusTableViewCell(const std::string& reuseIdentifier);

  const std::shared_ptr<KWLUser>& user() const { return user_; }
  // Fills the row (null is ignored).
  void setUser(std::shared_ptr<KWLUser> user);
  void setDelegate(std::weak_ptr<KWLRecommendFocusTableViewCellDelegate> d) { delegate_ = std::move(d); }
  void focusBtnClicked();
  static double cellHeightWithUser(const KWLUser& user);

  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::Label& nameLabel() { return *nameLabel_; }
  ui::Label& desLabel() { return *desLabel_; }
  ui::Button& focusBtn() { return *focusBtn_; }
  ui::View& lineView() { return *lineView_; }

  void layoutSubviews() override;
  void setHighlighted(bool highlighted, bool animated) override;

 private:
  void loadViewData();
  void styleFocusButton(bool followed);
  static double bioHeight(const KWLUser& user);

  std::shared_ptr<KWLUser> user_;
  std::weak_ptr<KWLRecommendFocusTableViewCellDelegate> delegate_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::Label> desLabel_;
  std::shared_ptr<ui::Button> focusBtn_;
  std::shared_ptr<ui::View> lineView_;
};
