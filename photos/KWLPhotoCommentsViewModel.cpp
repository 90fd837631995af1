#include "photos/KWLPhotoCommentsViewModel.h"

#include <algorithm>

#include "app/core/KWLUtility.h"
#include "app/core/NSDate+KWLAddtions.h"
#include "app/core/NSString+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "models/photos/KWLPhoto.h"
#include "models/photos/KWLPhotoComment.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/ui/Screen.h"

std::optional<std::string> KWLPhotoCommentsViewModel::avatarAddress(const std::optional<std::string>& avatarURL) {
  const int side = static_cast<int>(35 * ui::Screen::main().scale());
  return KWLUtility::imageURL(avatarURL.value_or(""), 1, side, side);
}

KWLPhotoCommentCellViewModel::KWLPhotoCommentCellViewModel(std::shared_ptr<KWLPhotoComment> comment)
    : photoComment(std::move(comment)) {
  if (!photoComment) return;
  const auto& owner = photoComment->owner();
  avatarURL = KWLPhotoCommentsViewModel::avatarAddress(owner ? owner->avatarURL() : std::nullopt);
  username = owner ? owner->userName().value_or("") : "";
  commentContent = photoComment->body().value_or("");
  createdOn = photoComment->createdOn() ? kwl_timeAgo(*photoComment->createdOn()).value_or("") : "";
}

std::shared_ptr<KWLPhotoCommentsViewModel> KWLPhotoCommentsViewModel::initWithPhoto(std::shared_ptr<KWLPhoto> photo) {
  auto model = std::make_shared<KWLPhotoCommentsViewModel>(std::move(photo));
  model->commonInit();
  return model;
}

KWLPhotoCommentsViewModel::KWLPhotoCommentsViewModel(std::shared_ptr<KWLPhoto> photo) : photo_(std::move(photo)) {}

void KWLPhotoCommentsViewModel::commonInit() {
  std::weak_ptr<KWLPhotoCommentsViewModel> weak = weak_from_this();
  fetchPhotoCommentsCommand_ = std::make_unique<rx::Command<rx::Unit, KWLPhotoCommentPage>>([weak](const rx::Unit&) {
    auto self = weak.lock();
    if (!self || !self->photo_ || !self->photo_->photoID()) {
      return rx::Signal<KWLPhotoCommentPage>::fail(rx::Error("photos", 1, "no photo"));
    }
    return KWLNetworkingManagerPhoto::fetchPhotoCommentsByID(*self->photo_->photoID(), "desc", self->nextURLPath_);
  });
  subscriptions_.push_back(didBecomeActive().subscribe([weak](const rx::Unit&) {
    if (auto self = weak.lock()) self->fetchPhotoComments();
  }));
  firstLoad_ = true;
}

void KWLPhotoCommentsViewModel::fetchPhotoComments() {
  // One page at a time: a request while one is in flight sends nothing.
  if (!fetchPhotoCommentsCommand_ || fetchPhotoCommentsCommand_->isExecuting()) return;
  loading_.set(true);
  std::weak_ptr<KWLPhotoCommentsViewModel> weak = weak_from_this();
  subscriptions_.push_back(fetchPhotoCommentsCommand_->execute(rx::Unit{}).subscribe(
      [weak](const KWLPhotoCommentPage& page) {
        if (auto self = weak.lock()) self->applyPage(page);
      },
      [weak](const rx::Error&) {
        if (auto self = weak.lock()) self->loading_.set(false);
      }));
}

void KWLPhotoCommentsViewModel::applyPage(const KWLPhotoCommentPage& page) {
  loading_.set(false);
  nextURLPath_ = std::get<0>(page);
  auto comments = std::get<1>(page);
  std::reverse(comments.begin(), comments.end());
  if (commentArray_) {
    // An older page goes before the comments shown, without those already among them.
    auto all = *commentArray_;
    foundation::appendUnique(all, comments, [](const auto& c) { return c ? c->commentID() : std::nullopt; });
    comments.assign(all.begin() + static_cast<std::ptrdiff_t>(commentArray_->size()), all.end());
    comments.insert(comments.end(), commentArray_->begin(), commentArray_->end());
  }
  commentArray_ = std::move(comments);
  rebuildRows();
  const bool first = firstLoad_;
  firstLoad_ = false;
  reloadSubject_.sendNext(first);
}

void KWLPhotoCommentsViewModel::rebuildRows() {
  rows_.clear();
  rows_.push_back(authorCommentCellViewModel());
  if (nextURLPath_ != std::optional<std::string>(KWLNetworkNextURLServerEmpty)) rows_.push_back(loadMoreCommentCellViewModel());
  if (commentArray_) {
    for (const auto& c : *commentArray_) rows_.push_back(std::make_shared<KWLPhotoCommentCellViewModel>(c));
  }
}

std::shared_ptr<KWLPhotoCommentCellViewModel> KWLPhotoCommentsViewModel::authorCommentCellViewModel() const {
  auto row = std::make_shared<KWLPhotoCommentCellViewModel>();
  row->type = KWLPhotoCommentCellViewModel::kTypeComment;
  const auto& author = photo_ ? photo_->user() : nullptr;
  row->avatarURL = avatarAddress(author ? author->avatarURL() : std::nullopt);
  row->username = author ? author->userName().value_or("") : "";
  const std::string description = kwl_trim(photo_ ? photo_->photoDescription().value_or("") : "");
  row->commentContent = description.empty() ? KWLLocalizedString("限时照片") : description;
  row->createdOn = photo_ && photo_->createdOn() ? kwl_timeAgo(*photo_->createdOn()).value_or("") : "";
  return row;
}

std::shared_ptr<KWLPhotoCommentCellViewModel> KWLPhotoCommentsViewModel::loadMoreCommentCellViewModel() {
  auto row = std::make_shared<KWLPhotoCommentCellViewModel>();
  row->type = KWLPhotoCommentCellViewModel::kTypeLoadMore;
  return row;
}

std::shared_ptr<KWLPhotoCommentCellViewModel> KWLPhotoCommentsViewModel::cellViewModelAtIndexPath(ui::IndexPath path) const {
  if (path.row < 0 || path.row >= static_cast<long>(rows_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(path.row)];
}

void KWLPhotoCommentsViewModel::appendComment(const std::shared_ptr<KWLPhotoComment>& comment) {
  if (!comment) return;
  if (!rows_.empty()) {
    rows_.push_back(std::make_shared<KWLPhotoCommentCellViewModel>(comment));
    if (!commentArray_) commentArray_.emplace();
    commentArray_->push_back(comment);
  }
  if (photo_) {
    auto newest = photo_->newestComments().value_or(std::vector<std::shared_ptr<KWLPhotoComment>>{});
    newest.insert(newest.begin(), comment);
    photo_->setNewestComments(std::move(newest));
    photo_->setComments(photo_->comments().value_or(0) + 1);
  }
  reloadSubject_.sendNext(std::nullopt);
  appendCommentSubject_.sendNext(rx::Unit{});
}
