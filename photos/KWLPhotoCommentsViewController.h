#pragma once
// The comments screen of one photo post: the author's description, a load-more row while
// older comments remain, the comments oldest to newest, and the input bar at the bottom.
// Sending needs a bound phone number; without one the phone binding screen opens and the
// text stays. Main thread.
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLKeyboardMan.h"
#include "photos/KWLPhotoCommentsViewModel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class KWLPhotoCommentInputBar;
class KWLUser;

namespace ui {
class ActivityIndicator;
class Button;
class Label;
}  // namespace ui

class KWLPhotoCommentCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLPhotoCommentCell";
  explicit KWLPhotoCommentCell(std::string reuseIdentifier = kIdentifier);
  void setViewModel(std::shared_ptr<KWLPhotoCommentCellViewModel> viewModel);
  const std::shared_ptr<KWLPhotoCommentCellViewModel>& viewModel() const { return viewModel_; }
  ui::Button& avatarButton() { return *avatarButton_; }
  ui::Button& usernameButton() { return *usernameButton_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::Label& contentLabel() { return *contentLabel_; }
  void prepareForReuse() override;
  void layoutSubviews() override;
  // The row height for a row view model, computed once and kept in it.
  static double cellHeightWithViewModel(KWLPhotoCommentCellViewModel& viewModel);

 private:
  std::shared_ptr<KWLPhotoCommentCellViewModel> viewModel_;
  std::shared_ptr<ui::Button> avatarButton_, usernameButton_;
  std::shared_ptr<ui::Label> timeLabel_, contentLabel_;
  std::shared_ptr<ui::View> separator_;
};

class KWLPhotoCommentLoadMoreCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "KWLPhotoCommentLoadMoreCell";
  explicit KWLPhotoCommentLoadMoreCell(std::string reuseIdentifier = kIdentifier);
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> separator_;
};

class KWLPhotoCommentsViewController : public KWLBaseViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
 public:
  explicit KWLPhotoCommentsViewController(std::shared_ptr<KWLPhotoCommentsViewModel> viewModel);
  ~KWLPhotoCommentsViewController() override;

  const std::shared_ptr<KWLPhotoCommentsViewModel>& viewModel() const { return viewModel_; }
  ui::TableView& tableView() { return *tableView_; }
  KWLPhotoCommentInputBar& inputBar() { return *inputBar_; }
  ui::ActivityIndicator& indicator() { return *indicator_; }

  void viewDidLoad() override;
  void showProfileCard(const std::shared_ptr<KWLUser>& user);
  void showBindPhoneViewController();
  // Posts the text; ignored while an earlier post has not been answered.
  void send(KWLPhotoCommentInputBar& bar, const std::string& text);
  bool isPostingComment() const { return commentInFlight_; }

  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  std::shared_ptr<KWLPhotoCommentsViewModel> viewModel_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLPhotoCommentInputBar> inputBar_;
  std::unique_ptr<KWLKeyboardMan> keyboardMan_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
  std::vector<rx::DisposablePtr> subscriptions_;
  // A comment post under way: set when it starts, cleared only by its own reply, so that a
  // press while it runs posts nothing more whatever the keyboard or the indicator did.
  bool commentInFlight_ = false;
};
