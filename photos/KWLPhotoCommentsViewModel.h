#pragma once
// The comment list of one photo post: pages loaded newest first from the server, shown as
// one list oldest first under a row with the author's description and, while older
// comments remain, a load-more row; a comment the user posts goes last and into the photo.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/KWLNetworkingManager+Photo.h"
#include "platform/rx/Command.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"
#include "platform/ui/IndexPath.h"

class KWLPhoto;
class KWLPhotoComment;

class KWLPhotoCommentCellViewModel : public rx::ViewModel {
 public:
  enum : long { kTypeComment = 0, kTypeLoadMore = 1 };
  KWLPhotoCommentCellViewModel() = default;
  explicit KWLPhotoCommentCellViewModel(std::shared_ptr<KWLPhotoComment> comment);

  std::shared_ptr<KWLPhotoComment> photoComment;
  long type = kTypeComment;
  std::optional<std::string> avatarURL;
  std::string username;
  std::string commentContent;
  std::string createdOn;
  double cellHeight = 0;
};

class KWLPhotoCommentsViewModel : public rx::ViewModel, public std::enable_shared_from_this<KWLPhotoCommentsViewModel> {
 public:
  // Made with make_shared only (the set-up holds the model weakly).
  static std::shared_ptr<KWLPhotoCommentsViewModel> initWithPhoto(std::shared_ptr<KWLPhoto> photo);
  explicit KWLPhotoCommentsViewModel(std::shared_ptr<KWLPhoto> photo);

  const std::shared_ptr<KWLPhoto>& photo() const { return photo_; }
  // YES: scroll to the bottom (the first page); NO: a later page; nullopt: a posted comment.
  rx::Subject<std::optional<bool>>& reloadSubject() { return reloadSubject_; }
  rx::Subject<rx::Unit>& appendCommentSubject() { return appendCommentSubject_; }
  const std::optional<std::string>& nextURLPath() const { return nextURLPath_; }
  const std::optional<std::vector<std::shared_ptr<KWLPhotoComment>>>& commentArray() const { return commentArray_; }
  const std::vector<std::shared_ptr<KWLPhotoCommentCellViewModel>>& cellViewModelArray() const { return rows_; }
  rx::Property<bool>& loading() { return loading_; }
  bool firstLoad() const { return firstLoad_; }
  bool commentImmediately() const { return commentImmediately_; }
  void setCommentImmediately(bool on) { commentImmediately_ = on; }

  void fetchPhotoComments();
  void appendComment(const std::shared_ptr<KWLPhotoComment>& comment);
  long numberOfRows() const { return static_cast<long>(rows_.size()); }
  std::shared_ptr<KWLPhotoCommentCellViewModel> cellViewModelAtIndexPath(ui::IndexPath path) const;
  std::shared_ptr<KWLPhotoCommentCellViewModel> authorCommentCellViewModel() const;
  static std::shared_ptr<KWLPhotoCommentCellViewModel> loadMoreCommentCellViewModel();
  // The size asked of the image service for a 35-point avatar.
  static std::optional<std::string> avatarAddress(const std::optional<std::string>& avatarURL);

 private:
  void commonInit();
  void applyPage(const KWLPhotoCommentPage& page);
  void rebuildRows();

  std::shared_ptr<KWLPhoto> photo_;
  rx::Subject<std::optional<bool>> reloadSubject_{"com.qtx.qtx.photocommentsreload"};
  rx::Subject<rx::Unit> appendCommentSubject_{"com.qtx.qtx.appendcommentsreload"};
  std::unique_ptr<rx::Command<rx::Unit, KWLPhotoCommentPage>> fetchPhotoCommentsCommand_;
  std::optional<std::string> nextURLPath_;
  std::optional<std::vector<std::shared_ptr<KWLPhotoComment>>> commentArray_;
  std::vector<std::shared_ptr<KWLPhotoCommentCellViewModel>> rows_;
  rx::Property<bool> loading_{false};
  bool firstLoad_ = true;
  bool commentImmediately_ = false;
  std::vector<rx::DisposablePtr> subscriptions_;
};
