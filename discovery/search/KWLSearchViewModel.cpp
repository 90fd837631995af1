/*
 * Fills one list of user rows from two sources and tells the screen when to redraw. Activation
 * leads through fetchFriend to applyFriends, which builds a section per friend source;
 * fetchSearchUser goes through command_ and run to applySearch, which replaces those with one
 * section of results. Both paths finish changing sections_ before they send on search_, and
 * failures travel on the same subject with their error. Row objects are shared between sections_
 * and the per-source lists, so a change made through one is seen through the other.
 */
#include "discovery/search/KWLSearchViewModel.h"

#include <set>

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/ranks/KWLRankUserUpdate.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "profile/KWLProfileNotifications.h"

// weak_from_this is still empty while the constructor runs, so a request started directly here
// would have its reply dropped.
KWLSearchViewModel::KWLSearchViewModel() : command_([this](const Run& r) { return run(r); }) {
  activation_ = didBecomeActive().subscribe([this](const rx::Unit&) { fetchFriend(); });
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [this](const foundation::Notification&) {
    search_.sendNext({});
  }));
  observers_.push_back(center.addObserver(KWLDisturbStatusChangeNotification, [this](const foundation::Notification& n) {
    if (auto user = kwl_userFromDisturbChange(n)) updateUser(*user);
  }));
}

KWLSearchViewModel::~KWLSearchViewModel() {
  // The activation lambda holds a bare this, so its subscription must not outlive the object.
  if (activation_) activation_->dispose();
}

void KWLSearchViewModel::setNextURL(std::optional<std::string> next) {
  // next is moved from here, so the comparison has to read nextURL_. An absent value differs from
  // the end marker and therefore sets loadFinish_ to false.
  nextURL_ = std::move(next);
  loadFinish_.set(nextURL_ == KWLNetworkNextURLServerEmpty);
}

KWLSearchViewModel::Rows KWLSearchViewModel::rowsOf(const KWLUserList& users) {
  Rows rows;
  rows.reserve(users.size());
  for (const auto& user : users) {
    auto row = KWLRankCellViewModel::initWithUser(user);
    row->setAttributedEarning(attribuedReceivedLike(*row->user()));
    rows.push_back(std::move(row));
  }
  return rows;
}

rx::Signal<KWLUserPage> KWLSearchViewModel::run(const Run& r) {
  if (r.refresh) {
    // The pair is saved before both fields are overwritten, because failSearch restores from it.
    // Clearing nextURL_ also lets a new search start after the previous list had reached its end.
    savedNextURL_ = nextURL_;
    savedQuery_ = query_;
    query_ = r.text;
    setNextURL(std::nullopt);
  } else if (nextURL_ == KWLNetworkNextURLServerEmpty) {
    return rx::Signal<KWLUserPage>::fail(rx::Error("com.qtx.qtx.liveNetwork", 4001, "NO More Data"));
  }
  // An empty path is passed on as nullopt, the same as for a first page.
  const std::optional<std::string> path = nextURL_ && !nextURL_->empty() ? nextURL_ : std::nullopt;
  return KWLNetworkingManagerUser::searchFriendWithText(query_, path);
}

// Walks the text byte by byte and jumps over each blank by its full UTF-8 length. A space followed
// by U+3000 advances 1 and then 3 bytes and is blank; a space followed by "a" stops at index 1 and
// is not. Empty text never enters the loop and counts as blank.
bool KWLSearchViewModel::isBlankQuery(const std::string& text) {
  // Spaces of every width, tabs and line breaks.
  static const char* const kBlanks[] = {" ", "\t", "\n", "\r", "\v", "\f", "\u00a0", "\u1680", "\u2000", "\u2001",
                                        "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
                                        "\u0085"};
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (const char* blank : kBlanks) {
      const std::string_view b(blank);
      if (text.compare(i, b.size(), b) == 0) {
        i += b.size();
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

void KWLSearchViewModel::fetchSearchUser(const std::string& text, bool refresh) {
  if (refresh && isBlankQuery(text)) return;
  // A next page before any search has nothing to continue.
  if (!refresh && !isSearch_) {
    loadFinish_.set(loadFinish_.get());
    return;
  }
  // Read before execute, since afterwards the command may be busy with this very request. It lets
  // failSearch tell a request that was turned away from one that ran and failed.
  const bool refused = !command_.isEnabled();
  std::weak_ptr<KWLSearchViewModel> weak = weak_from_this();
  command_.execute(Run{text, refresh}).subscribe(
      [weak, refresh](const KWLUserPage& page) {
        if (auto self = weak.lock()) self->applySearch(refresh, page);
      },
      [weak, refresh, refused](const rx::Error& error) {
        if (auto self = weak.lock()) self->failSearch(refresh, refused, error);
      });
}

void KWLSearchViewModel::applySearch(bool refresh, const KWLUserPage& page) {
  const auto& [next, users] = page;
  sections_.clear();
  setNextURL(next);
  auto rows = rowsOf(users);
  if (refresh) {
    tmpArray_ = std::move(rows);
  } else {
    // Rows are keyed by user ID, so a user repeated on a later page gets no second row: 1, 2, 3
    // followed by a page of 3, 4 gives 1, 2, 3, 4.
    foundation::appendUnique(tmpArray_, rows, [](const auto& row) {
      return row && row->user() ? row->user()->userID() : std::nullopt;
    });
  }
  // The section is a copy, because tmpArray_ has to keep collecting for the next page. No results
  // means no section at all, which is what showSearchEmpty_ tests below.
  if (!tmpArray_.empty()) sections_.push_back(tmpArray_);
  titles_.clear();
  isSearch_ = true;
  search_.sendNext({});
  showEmpty_.sendNext(false);
  showSearchEmpty_.sendNext(sections_.empty());
}

// A refused request never reached run, so the saved pair belongs to the search still in flight and
// must not be restored. Otherwise a failed first page rolls back: with "a" listed and page P next,
// a failed search for "b" returns query_ to "a" and nextURL_ to P. A failed next page changed
// neither field, so asking again requests the same page.
void KWLSearchViewModel::failSearch(bool refresh, bool refused, const rx::Error& error) {
  if (!refused) {
    if (refresh) {
      // The list shown stays, with its query and its way to the next page.
      nextURL_ = savedNextURL_;
      query_ = savedQuery_;
    }
    loadFinish_.set(nextURL_ == KWLNetworkNextURLServerEmpty);
  }
  search_.sendNext({true, error});
}

// Runs on each activation, so suggestions are rebuilt until a search takes over. A failure only
// reports the error and leaves the sections as they were.
void KWLSearchViewModel::fetchFriend() {
  std::weak_ptr<KWLSearchViewModel> weak = weak_from_this();
  KWLNetworkingManagerUser::fetchFriendWithText("").subscribe(
      [weak](const KWLFriendsTuple& friends) {
        if (auto self = weak.lock()) self->applyFriends(friends);
      },
      [weak](const rx::Error& error) {
        if (auto self = weak.lock()) self->search_.sendNext({true, error});
      });
}

void KWLSearchViewModel::applyFriends(const KWLFriendsTuple& friends) {
  // Results shown (or on their way) win over suggestions that come late.
  if (isSearch_ || command_.isExecuting()) return;
  contactFriends_ = rowsOf(std::get<0>(friends));
  weiboFriends_ = rowsOf(std::get<1>(friends));
  facebookFriends_ = rowsOf(std::get<2>(friends));
  sections_.clear();
  titles_.clear();
  // Pushes a section and its title together or neither, which keeps sections_ and titles_ aligned
  // by index. With 3 contacts, no Weibo friends and 2 Facebook friends, section 1 and title 1 are
  // both Facebook.
  const auto add = [&](const Rows& rows, const char* title) {
    if (rows.empty()) return;
    sections_.push_back(rows);
    titles_.push_back(KWLLocalizedString(title));
  };
  add(contactFriends_, "通讯录好友");
  add(weiboFriends_, "微博好友");
  add(facebookFriends_, "Facebook 好友");
  isSearch_ = false;
  search_.sendNext({});
  showEmpty_.sendNext(sections_.empty());
}

// Reads the per-source lists rather than sections_, so the result stays the same after a search
// has replaced what is displayed. Users without an ID are left out, and one suggested by two
// sources appears once for each.
std::vector<std::int64_t> KWLSearchViewModel::followAllUserIDs() const {
  std::vector<std::int64_t> ids;
  const auto me = KWLUtility::currentUserId();
  for (const Rows* rows : {&contactFriends_, &weiboFriends_, &facebookFriends_}) {
    for (const auto& row : *rows) {
      const auto& id = row->user()->userID();
      if (id && id != me) ids.push_back(*id);
    }
  }
  return ids;
}

// Rows are matched by ID when the reply arrives, so lists rebuilt in the meantime are still marked
// correctly. done may be empty; otherwise it is called even if the view model is gone, and an
// empty reply still counts as success. Nothing is sent on search_ here.
void KWLSearchViewModel::followAllFriends(std::function<void(bool)> done) {
  std::weak_ptr<KWLSearchViewModel> weak = weak_from_this();
  KWLNetworkingManagerUser::followUsersNamingFollowed(followAllUserIDs())
      .subscribe(
          [weak, done](const std::vector<std::int64_t>& followed) {
            // Only the users the server followed: it skips those who block the caller.
            const std::set<std::int64_t> now(followed.begin(), followed.end());
            if (auto self = weak.lock()) {
              for (const Rows* rows : {&self->contactFriends_, &self->weiboFriends_, &self->facebookFriends_}) {
                for (const auto& row : *rows) {
                  const auto& id = row->user()->userID();
                  if (id && now.count(*id)) row->setUserFollowing(true);
                }
              }
            }
            if (done) done(true);
          },
          [done](const rx::Error&) {
            if (done) done(false);
          });
}

long KWLSearchViewModel::numberOfFriendCellViewModelsWithSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<long>(sections_[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<KWLRankCellViewModel> KWLSearchViewModel::friendCellViewModelAtIndexPath(long section, long row) const {
  // A section out of range has a count of 0, so this one test rejects bad sections as well as bad
  // rows.
  if (row < 0 || row >= numberOfFriendCellViewModelsWithSection(section)) return nullptr;
  return sections_[static_cast<std::size_t>(section)][static_cast<std::size_t>(row)];
}

void KWLSearchViewModel::updateUser(const KWLUser& user) {
  // Without this check a missing ID would compare equal to the missing ID of some row and change
  // the wrong user.
  if (!user.userID()) return;
  for (const auto& rows : sections_) {
    for (const auto& row : rows) {
      if (row->user()->userID() != user.userID()) continue;
      kwl_takeOverFollowState(*row, user);
      search_.sendNext({});
      return;
    }
  }
}
