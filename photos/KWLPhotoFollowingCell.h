#pragma once
// The small square card of a photo post for a grid of followed users' posts: the
// thumbnail, the author's unread comments in a badge, the likes with a heart, and the
// self-destruct state as a mask (a destructing post blinks to "即将销毁" every 3 s). A
// new post's card can pop in once. Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/ViewModel.h"
#include "platform/ui/CollectionViewCell.h"

class KWLPhoto;
class KWLPaddingLabel;

namespace foundation {
class Timer;
}
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KWLPhotoFollowingCellViewModel : public rx::ViewModel {
 public:
  explicit KWLPhotoFollowingCellViewModel(std::shared_ptr<KWLPhoto> photo);
  const std::shared_ptr<KWLPhoto>& photo() const { return photo_; }
  void cleartCommentCount();

  std::string likeCountText;
  std::string authorUnreadCommentCountText;
  long photoState = 0;
  std::optional<std::string> coverURL;
  double coverWidth = 0, coverHeight = 0;
  bool willRunAppearAnimation = false;
  bool appearAnimationRunning = false;
  bool appearAnimationFinished = false;
  // Called when the unread text changes (the cell showing the model updates its badge).
  std::function<void()> onUnreadChange;

 private:
  std::shared_ptr<KWLPhoto> photo_;
};

class KWLPhotoFollowingCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLPhotoFollowingCell";
  explicit KWLPhotoFollowingCell(std::string reuseIdentifier = kIdentifier);
  ~KWLPhotoFollowingCell() override;

  void setViewModel(std::shared_ptr<KWLPhotoFollowingCellViewModel> viewModel);
  const std::shared_ptr<KWLPhotoFollowingCellViewModel>& viewModel() const { return viewModel_; }
  void startAppearAnimationIfNeeded();
  void showMaskByPhotoState(long state);
  void hidePhotoMask();
  void showPhotoWillDestructMask();
  void playPhotoDestructAnimation();
  void startDesturctAnimationTimer();
  void stopDestructAnimationTimer();
  bool destructAnimationRunning() const { return destructAnimationRunning_; }
  int photoDestructShowState() const { return photoDestructShowState_; }
  bool isBlinking() const { return destructAnimationTimer_ != nullptr; }

  ui::ImageView& coverImageView() { return *coverImageView_; }
  KWLPaddingLabel& unreadCommentCountLabel() { return *unreadCommentCountLabel_; }
  ui::ImageView& heartImageView() { return *heartImageView_; }
  ui::Label& likeCountLabel() { return *likeCountLabel_; }
  ui::View& coverStateMaskView() { return *coverStateMaskView_; }
  ui::Label& willDestroyLabel() { return *willDestroyLabel_; }
  ui::View& coverHighlightMaskView() { return *coverHighlightMaskView_; }

  void layoutSubviews() override;
  void prepareForReuse() override;
  void setHighlighted(bool highlighted) override;
  void willMoveToSuperview(ui::View* newSuperview) override;

 private:
  void showUnread();

  std::shared_ptr<KWLPhotoFollowingCellViewModel> viewModel_;
  std::shared_ptr<ui::ImageView> coverImageView_;
  std::shared_ptr<KWLPaddingLabel> unreadCommentCountLabel_;
  std::shared_ptr<ui::ImageView> heartImageView_;
  std::shared_ptr<ui::Label> likeCountLabel_;
  std::shared_ptr<ui::View> coverStateMaskView_;
  std::shared_ptr<ui::Label> willDestroyLabel_;
  std::shared_ptr<ui::View> coverHighlightMaskView_;
  int photoDestructShowState_ = 1;
  std::shared_ptr<foundation::Timer> destructAnimationTimer_;
  bool destructAnimationRunning_ = false;
};
