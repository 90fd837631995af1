#pragma once
// The user search: friend suggestions (address book, Weibo, Facebook, in titled sections
// in that order, a source without users getting none) until the first search reply, then
// the pages of one query as one section. A search sends the query text as typed (spaces
// kept); a blank one sends nothing. Only one search request runs at a time: a search asked
// for meanwhile is dropped.
//
// Pages stay with their query: a next page carries the text of the search that started the
// list, whatever the field holds by then. A suggestion reply that arrives after the first
// search reply is dropped rather than replacing the results. A failed first page keeps the
// list shown and its way to its next page; every outcome ends the footer's loading.
//
// Follow-all follows every suggested user but the signed-in one. Create with
// std::make_shared. Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/KWLNetworkingManager+User.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Command.h"
#include "platform/rx/Disposable.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"

class KWLRankCellViewModel;
class KWLUser;

// One value of searchSubject: reload the list, or a request failed.
struct KWLSearchReload {
  bool failed = false;
  rx::Error error;
};

class KWLSearchViewModel : public rx::ViewModel, public std::enable_shared_from_this<KWLSearchViewModel> {
 public:
  using Rows = std::vector<std::shared_ptr<KWLRankCellViewModel>>;

  KWLSearchViewModel();
  ~KWLSearchViewModel() override;

  // Only white space or line breaks (of any width).
  static bool isBlankQuery(const std::string& text);
  // Refresh: the first page for `text` (nothing for a blank one); otherwise the next page
  // of the running query.
  void fetchSearchUser(const std::string& text, bool refresh);
  void fetchFriend();
  // The identifiers follow-all sends: every suggested user in section order, without the
  // signed-in user.
  std::vector<std::int64_t> followAllUserIDs() const;
  // Follows every suggested user; on success every suggested row shows followed. `done`
  // gets the outcome.
  void followAllFriends(std::function<void(bool succeeded)> done);

  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfFriendCellViewModelsWithSection(long section) const;
  // The row, or null outside the lists.
  std::shared_ptr<KWLRankCellViewModel> friendCellViewModelAtIndexPath(long section, long row) const;
  const std::vector<std::string>& titleArray() const { return titles_; }
  bool isSearch() const { return isSearch_; }
  const std::optional<std::string>& nextURL() const { return nextURL_; }
  // The text of the query the list shows (or is loading).
  const std::string& query() const { return query_; }
  bool loadFinish() const { return loadFinish_.get(); }
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  bool isSearching() const { return command_.isExecuting(); }

  // A follow or notification change of `user` made elsewhere.
  void updateUser(const KWLUser& user);

  rx::Signal<KWLSearchReload> searchSubject() const { return search_.signal(); }
  rx::Signal<bool> showEmptyViewSubject() const { return showEmpty_.signal(); }
  rx::Signal<bool> showSearchEmptyViewSubject() const { return showSearchEmpty_.signal(); }

 private:
  struct Run {
    std::string text;
    bool refresh = false;
  };
  void setNextURL(std::optional<std::string> next);
  rx::Signal<KWLUserPage> run(const Run& run);
  void applySearch(bool refresh, const KWLUserPage& page);
  void failSearch(bool refresh, bool refused, const rx::Error& error);
  void applyFriends(const KWLFriendsTuple& friends);
  static Rows rowsOf(const KWLUserList& users);

  std::optional<std::string> nextURL_;
  std::string query_;
  // What a first page replaces, put back when it fails.
  std::optional<std::string> savedNextURL_;
  std::string savedQuery_;
  Rows tmpArray_;
  Rows contactFriends_;
  Rows weiboFriends_;
  Rows facebookFriends_;
  std::vector<Rows> sections_;
  std::vector<std::string> titles_;
  bool isSearch_ = false;
  rx::Property<bool> loadFinish_{false};
  rx::Subject<KWLSearchReload> search_{"com.qtx.qtx.searchLoadSubject"};
  rx::Subject<bool> showEmpty_{"com.qtx.qtx.EmptySubject"};
  rx::Subject<bool> showSearchEmpty_{"com.qtx.qtx.searchEmptySubject"};
  rx::Command<Run, KWLUserPage> command_;
  rx::DisposablePtr activation_;
  std::vector<foundation::Observer> observers_;
};
