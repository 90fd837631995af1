#pragma once
// The boards: each a ranked user list with its own server request and earning text.
//
// Of all users: most loved new users and most loved users (received likes), most
// sponsoring users (bars sponsored yesterday), most sponsored users (station notes received
// yesterday), and the most loved users of the last hour, day, week, month or year (received
// likes). Of one user (`user()`, set before the first request): this week's and all-time
// sponsors, and the sponsors without a period (bars sponsored; empty tip
// "您还没有赞助人哦~"). Create with std::make_shared. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "discovery/ranks/KWLRankBaseViewModel.h"

// Received likes; no earning line for 0.
class KWLRankLikesBoardViewModel : public KWLRankBaseViewModel {
 public:
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
};

class KWLRankNewUsersViewModel : public KWLRankLikesBoardViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
};

class KWLRankLovedUsersViewModel : public KWLRankLikesBoardViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
};

class KWLRankSponsoringUsersViewModel : public KWLRankBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
};

class KWLRankSponsoredUsersViewModel : public KWLRankBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
};

// The most loved users of one period ("hour", "day", "week", "month", "year").
class KWLRankDurationViewModel : public KWLRankLikesBoardViewModel {
 public:
  enum class Duration { unknown = 0, hour, day, week, month, year };
  explicit KWLRankDurationViewModel(Duration duration) : duration_(duration) {}
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;

 private:
  Duration duration_;
};

class KWLRankHourViewModel : public KWLRankDurationViewModel {
 public:
  KWLRankHourViewModel() : KWLRankDurationViewModel(Duration::hour) {}
};
class KWLRankDayViewModel : public KWLRankDurationViewModel {
 public:
  KWLRankDayViewModel() : KWLRankDurationViewModel(Duration::day) {}
};
class KWLRankWeekViewModel : public KWLRankDurationViewModel {
 public:
  KWLRankWeekViewModel() : KWLRankDurationViewModel(Duration::week) {}
};
class KWLRankMonthViewModel : public KWLRankDurationViewModel {
 public:
  KWLRankMonthViewModel() : KWLRankDurationViewModel(Duration::month) {}
};
class KWLRankYearViewModel : public KWLRankDurationViewModel {
 public:
  KWLRankYearViewModel() : KWLRankDurationViewModel(Duration::year) {}
};

// The sponsors of `user()`: bars sponsored, and "您还没有赞助人哦~" when there are none.
class KWLSponsorsBaseViewModel : public KWLRankBaseViewModel {
 public:
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
  std::string emptyTip() const override;
};

class KWLWeekSponsorsViewModel : public KWLSponsorsBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
};

class KWLTotalSponsorsViewModel : public KWLSponsorsBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
};

class KWLMySponsorsViewModel : public KWLSponsorsBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
};

// A board by its class name (the names the board containers list); null for any other.
std::shared_ptr<KWLRankBaseViewModel> kwl_makeRankBoard(const std::string& className);
