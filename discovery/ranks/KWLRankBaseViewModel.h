#pragma once
// The paged user list behind the rank and sponsor boards and the follow lists: one page
// request per run of its fetch command (true: the first page replaces the rows; false: the
// next page, from the stored next path, is appended), a row model per user with the list's
// earning text, and places over the whole list (medals for the first three, then "4", "5"
// and on, continuing across pages and restarting with a refresh). Every outcome reaches
// the screen as one value on reloadSubject.
//
// Paging is kept safe against failures: a failed refresh puts back the next path of the
// list still shown, so a load-more continues that list instead of appending its first
// page again, and loadFinish sends a value after every run, so a load-more footer never
// keeps spinning. A reply is reported as a request failure only when a request failed;
// the end of the list (code 4001) and a run refused while another runs are not.
//
// Abstract: a concrete list supplies the request and the earning text. Create lists with
// std::make_shared. Main queue only.
#include <cstdint>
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
#include "platform/ui/AttributedString.h"

class KWLRankCellViewModel;
class KWLUser;

// The end-of-list failure of the ranked lists (code 4001).
inline constexpr const char* KWLRankNetworkErrorDomain = "com.qtx.qtx.liveNetwork";
inline constexpr const char* KWLRankNetworkErrorKey = "com.qtx.qtx.networkErrorKey";
inline constexpr int KWLRankNoMoreDataCode = 4001;

// One value of reloadSubject: the list changed, or a run failed (and why).
struct KWLRankReload {
  enum class Kind {
    unknown = 0,
    changed,        // redraw the list
    requestFailed,  // a request failed: `error` holds the API client's failure
    endOfList,      // a next page was asked for after the last one (code 4001)
    refused,        // a run was asked for while another one ran
  };
  Kind kind = Kind::unknown;
  rx::Error error;
  bool isError() const { return kind != Kind::changed && kind != Kind::unknown; }
};

// What a concrete list supplies.
class KWLRankProtocol {
 public:
  virtual ~KWLRankProtocol() = default;
  // One page: (next path or KWLNetworkNextURLServerEmpty, users in the server's order).
  virtual rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) = 0;
  // The row's earning text; nullopt leaves the line empty.
  virtual std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) = 0;
};

class KWLRankBaseViewModel : public rx::ViewModel,
                             public KWLRankProtocol,
                             public std::enable_shared_from_this<KWLRankBaseViewModel> {
 public:
  using Rows = std::vector<std::shared_ptr<KWLRankCellViewModel>>;

  KWLRankBaseViewModel();
  ~KWLRankBaseViewModel() override;

  // The text of the empty view ("" by default).
  virtual std::string emptyTip() const { return ""; }
  // The swipe-list loop type of the player opened from a live row.
  virtual unsigned long loopType() const { return 0; }
  // The place text of `index` (0 = first place).
  virtual std::string titleForRank(long index) const { return std::to_string(index + 1); }

  // Whose list this is (sponsor boards); null for the lists of all users.
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  void setUser(std::shared_ptr<KWLUser> user) { user_ = std::move(user); }

  void fetchRankingRefresh(bool refresh);
  long numebrOfRankingCellViewModels() const { return static_cast<long>(rows_.size()); }
  // The row at `row`; null outside the list.
  std::shared_ptr<KWLRankCellViewModel> rankingCellViewModelAtIndexPath(long row) const;
  const Rows& rankingCellViewModelArray() const { return rows_; }
  // Takes over the follow state of `user` into the first row of the same user.
  void updateUser(const std::shared_ptr<KWLUser>& user);

  const std::optional<std::string>& nextURLPath() const { return nextURLPath_; }
  bool loadFinish() const { return loadFinish_.get(); }
  // The current value, then one after every run and at the start of every refresh.
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  rx::Signal<KWLRankReload> reloadSubject() const { return reload_.signal(); }
  bool isFetching() const { return command_.isExecuting(); }

 private:
  void setNextURLPath(std::optional<std::string> path);
  rx::Signal<KWLUserPage> run(bool refresh);
  void apply(bool refresh, const KWLUserPage& page);
  void fail(const rx::Error& error, bool refused);

  std::shared_ptr<KWLUser> user_;
  Rows rows_;
  std::optional<std::string> nextURLPath_;
  // The next path of the list shown, kept while a refresh runs.
  std::optional<std::string> pathBeforeRefresh_;
  bool refreshing_ = false;
  rx::Property<bool> loadFinish_{false};
  rx::Subject<KWLRankReload> reload_{"com.qtx.qtx.rankingReloadSubject"};
  rx::Command<bool, KWLUserPage> command_;
  rx::DisposablePtr activation_;
  std::vector<foundation::Observer> observers_;
};
