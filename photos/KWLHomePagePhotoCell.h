#pragma once
// The card of one photo post in a feed table: the square photo with its remaining time,
// the like line, the author's description, "所有N条评论" and the newest comments; a tap on
// the photo likes it at once (any number of times) with a heart flying off the screen.
// Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/rx/ViewModel.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"

class KWLPhoto;
class KWLPhotoComment;
class KWLPaddingLabel;
class KWLEnlargeButton;

namespace ui {
class Button;
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace ui

class KWLHomePagePhotoCellViewModel : public rx::ViewModel {
 public:
  explicit KWLHomePagePhotoCellViewModel(std::shared_ptr<KWLPhoto> photo);

  const std::shared_ptr<KWLPhoto>& photo() const { return photo_; }
  std::optional<std::string> avatarURL;
  std::string username;
  std::string timeToDestroy;
  std::optional<std::string> photoURL;
  ui::AttributedString attributedLikeString;
  ui::AttributedString attributedPhotoTitle;
  std::string locationText;
  std::string commentInfo;
  std::vector<std::shared_ptr<KWLPhotoComment>> newestComments;
  double cellHeight = 0;

  // Reads the photo again after its likes, comments or newest comments changed here.
  void photoChanged();
  // Called after photoChanged (the cell that shows the model redraws).
  std::function<void()> onChange;

 private:
  std::shared_ptr<KWLPhoto> photo_;
};

class KWLPhotoCellCommentView : public ui::View {
 public:
  KWLPhotoCellCommentView();
  void setPhotoCommentArray(std::vector<std::shared_ptr<KWLPhotoComment>> comments);
  const std::vector<std::shared_ptr<KWLPhotoComment>>& photoCommentArray() const { return comments_; }
  std::function<void(const std::shared_ptr<KWLPhotoComment>&)> clickCommentAction;
  static ui::Size sizeForCommentArray(const std::vector<std::shared_ptr<KWLPhotoComment>>& comments);
  ui::Size intrinsicContentSize() const override { return sizeForCommentArray(comments_); }

 private:
  void setupCommentLabelsWithComments(const std::vector<std::shared_ptr<KWLPhotoComment>>& comments);
  std::vector<std::shared_ptr<KWLPhotoComment>> comments_;
};

class KWLHomePagePhotoCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLHomePagePhotoCell";
  explicit KWLHomePagePhotoCell(std::string reuseIdentifier = kIdentifier);
  ~KWLHomePagePhotoCell() override;

  void setViewModel(std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel);
  const std::shared_ptr<KWLHomePagePhotoCellViewModel>& viewModel() const { return viewModel_; }
  static double cellHeightWithViewModel(KWLHomePagePhotoCellViewModel& viewModel);
  // A colour number for a heart: a random 32-bit number divided by 240.
  std::int64_t heartColor();
  void addHeartFromPoint(ui::Point point);

  ui::ImageView& coverImageView() { return *coverImageView_; }
  ui::Label& likeLabel() { return *likeLabel_; }
  ui::Label& titleLabel() { return *titleLabel_; }
  ui::Label& commentInfoLabel() { return *commentInfoLabel_; }
  KWLPhotoCellCommentView& photoCommentView() { return *photoCommentView_; }
  ui::Button& commentButton();
  ui::Button& moreButton();
  KWLPaddingLabel& timeLabel() { return *timeLabel_; }
  ui::TapGestureRecognizer& tap() { return *tap_; }
  // The host's recognizers on the comment count and the description; a reused cell drops
  // them (and every action of its two buttons).
  void setTapCommentInfo(std::shared_ptr<ui::TapGestureRecognizer> tap);
  void setTapTitleLabel(std::shared_ptr<ui::TapGestureRecognizer> tap);
  const std::shared_ptr<ui::TapGestureRecognizer>& tapCommentInfo() const { return tapCommentInfo_; }
  const std::shared_ptr<ui::TapGestureRecognizer>& tapTitleLabel() const { return tapTitleLabel_; }

  void prepareForReuse() override;
  void layoutSubviews() override;
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  // Tests may fix the random numbers.
  void setRandomSeed(unsigned seed) { random_.seed(seed); }

 private:
  void refresh();

  std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> coverImageView_;
  std::shared_ptr<ui::Label> likeLabel_, titleLabel_, commentInfoLabel_;
  std::shared_ptr<KWLPhotoCellCommentView> photoCommentView_;
  std::shared_ptr<KWLEnlargeButton> commentButton_, moreButton_;
  std::shared_ptr<KWLPaddingLabel> timeLabel_;
  std::shared_ptr<ui::TapGestureRecognizer> tap_;
  std::shared_ptr<ui::TapGestureRecognizer> tapCommentInfo_, tapTitleLabel_;
  std::mt19937 random_{std::random_device{}()};
};

class KWLHomePagePhotoTitleHeader : public ui::TableViewHeaderFooterView {
 public:
  explicit KWLHomePagePhotoTitleHeader(std::string reuseIdentifier = "photoTitleHeaderID");
  ui::Label& titleLabel() { return *titleLabel_; }

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};
