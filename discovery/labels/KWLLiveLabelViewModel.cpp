/*
 * Fetches a label's feed through one command and folds each page into held lives and broadcasters,
 * from which the visible sections are rebuilt before listeners are told. A refresh clears the next
 * path and raises a generation number inside the command; results compare that number to tell
 * whether they still belong to the current list. Becoming active starts a refresh, and follow
 * changes arrive by notification. Lists must be changed before rebuild(), and rebuild() must
 * precede the signal, because the listener reads the sections.
 */
#include "discovery/labels/KWLLiveLabelViewModel.h"

#include "platform/foundation/Json.h"

#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/ranks/KWLRankUserUpdate.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "profile/KWLProfileNotifications.h"

KWLLiveLabelViewModel::KWLLiveLabelViewModel(std::shared_ptr<KWLTag> tag) : tag_(std::move(tag)) {}

// The command and observers need a weak pointer to the finished object, which a constructor cannot
// provide, so the wiring happens here after the shared pointer exists.
std::shared_ptr<KWLLiveLabelViewModel> KWLLiveLabelViewModel::create(std::shared_ptr<KWLTag> tag) {
  std::shared_ptr<KWLLiveLabelViewModel> model(new KWLLiveLabelViewModel(std::move(tag)));
  std::weak_ptr<KWLLiveLabelViewModel> weak = model;
  model->fetchLivesCommand_ = std::make_unique<rx::Command<bool, KWLLabelFeedPage>>([weak](const bool& refresh) {
    auto self = weak.lock();
    if (!self) return rx::Signal<KWLLabelFeedPage>::empty();
    if (refresh) {
      // Only a fetch that really starts overtakes the one before it: a pull the command
      // refuses leaves the running fetch's page to be shown.
      ++self->generation_;
      self->nextURLPath_.reset();
    }
    // The marker means the last page has been loaded, so asking for more fails with 4001 without a
    // request. A refresh cannot end here, as it has just cleared the path.
    if (self->nextURLPath_ == KWLNetworkNextURLServerEmpty) {
      return rx::Signal<KWLLabelFeedPage>::fail(
          rx::Error(KWLLabelNetworkErrorDomain, 4001, "com.qtx.qtx.networkErrorKey: NO More Data"));
    }
    return KWLNetworkingManagerBroadcast::fetchBroadcastsByUserTagID(self->tag_ ? self->tag_->tagID() : std::nullopt,
                                                                     self->nextURLPath_);
  });
  model->didBecomeActive().takeUntil(model->lifetime().ended()).subscribe([weak](const rx::Unit&) {
    if (auto self = weak.lock()) self->fetchLivesRefresh(true);
  });
  model->observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
      KWLDisturbStatusChangeNotification, [weak](const foundation::Notification& note) {
        auto self = weak.lock();
        if (!self) return;
        if (auto user = kwl_userFromDisturbChange(note)) self->updateUser(user);
      }));
  return model;
}

void KWLLiveLabelViewModel::fetchLivesRefresh(bool refresh) {
  // Copied before execute, because a refresh clears the path inside the command.
  const auto saved = nextURLPath_;
  auto result = fetchLivesCommand_->execute(refresh);
  // Read after execute, so a refresh that started carries its own number: if it raised 4 to 5, it
  // holds 5 and a result holding 4 is out of date.
  const std::uint64_t generation = generation_;
  std::weak_ptr<KWLLiveLabelViewModel> weak = weak_from_this();
  result.subscribe(
      [weak, refresh, generation](const KWLLabelFeedPage& page) {
        auto self = weak.lock();
        if (!self) return;
        // A refresh has started since this request, so the page and its next path belong to the
        // former list and are dropped.
        if (generation != self->generation_) {
          self->loadFinish_.set(self->loadFinish_.get());
          return;
        }
        self->apply(refresh, page);
      },
      [weak, refresh, saved, generation](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // The list shown stays, and so does the page that follows it.
        if (refresh && error.domain() != rx::kCommandErrorDomain && generation == self->generation_) {
          self->nextURLPath_ = saved;
        }
        // Derived from the path as it now stands: the 4001 failure still reports the end, while a
        // failed request for a middle page leaves more to load.
        self->loadFinish_.set(self->nextURLPath_ == KWLNetworkNextURLServerEmpty);
        self->labelSubject_.sendNext(false);
      });
}

void KWLLiveLabelViewModel::apply(bool refresh, const KWLLabelFeedPage& page) {
  nextURLPath_ = std::get<0>(page);
  loadFinish_.set(nextURLPath_ == KWLNetworkNextURLServerEmpty);
  if (std::get<1>(page)) tag_ = std::get<1>(page);
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> lives;
  for (const auto& live : std::get<2>(page)) {
    if (live) lives.push_back(KWLLiveCardCellViewModel::initWithLive(live));
  }
  // A refresh replaces the lives even with none, so ended ones vanish; a later page without lives
  // keeps those already shown.
  if (refresh || !lives.empty()) broadcastSectionArray_ = std::move(lives);
  if (refresh) userArray_.clear();
  std::vector<std::shared_ptr<KWLRankCellViewModel>> users;
  for (const auto& user : std::get<3>(page)) {
    if (user) users.push_back(KWLRankCellViewModel::initWithUser(user));
  }
  // Keyed by user id, so a broadcaster repeated on a later page does not get a second row.
  foundation::appendUnique(userArray_, users, [](const std::shared_ptr<KWLRankCellViewModel>& row) {
    return row->user() ? row->user()->userID() : std::nullopt;
  });
  rebuild();
  labelSubject_.sendNext(true);
}

// Lives come first and the offline section last, present only when it has rows: three lives and
// twenty broadcasters give four sections, with index 3 offline.
void KWLLiveLabelViewModel::rebuild() {
  sections_.clear();
  for (const auto& live : broadcastSectionArray_) sections_.push_back({KWLLabelSection::Kind::live, live, {}});
  if (!userArray_.empty()) sections_.push_back({KWLLabelSection::Kind::offline, nullptr, userArray_});
}

void KWLLiveLabelViewModel::updateUser(const std::shared_ptr<KWLUser>& user) {
  if (!user || !user->userID()) return;
  // Stops at the first match, which is enough because rows are kept unique by user id. Without a
  // match nothing is rebuilt or signalled.
  for (auto& row : userArray_) {
    if (!row->user() || row->user()->userID() != user->userID()) continue;
    kwl_takeOverFollowState(*row, *user);
    rebuild();
    labelSubject_.sendNext(true);
    return;
  }
}

long KWLLiveLabelViewModel::numberOfRowsInSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  const auto& s = sections_[static_cast<std::size_t>(section)];
  return s.kind == KWLLabelSection::Kind::live ? 1 : static_cast<long>(s.users.size());
}

bool KWLLiveLabelViewModel::isBroadcastInSection(long section) const {
  return section >= 0 && section < numberOfSections() &&
         sections_[static_cast<std::size_t>(section)].kind == KWLLabelSection::Kind::live;
}
