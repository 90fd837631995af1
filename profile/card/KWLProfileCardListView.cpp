/*
 * Shows three counters above a paged list that starts hidden, and turns taps on two of them into
 * opening, switching or closing a page. setup must run before cardListViewInfo and the page
 * actions, which use its views without a check. cardListViewInfo stores the user, fills the
 * counters and listens for follows made from rows, which adjust the count only when the card shows
 * the signed-in user.
 */
#include "profile/card/KWLProfileCardListView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/card/KWLProfileCardButtonView.h"
#include "profile/card/KWLProfileScrollView.h"

KWLProfileCardListView::KWLProfileCardListView(const ui::Rect& frame) : ui::View(frame) {}

void KWLProfileCardListView::setup() {
  const double w = bounds().width();
  const auto counter = [&](double x, const std::string& title) {
    auto view = std::make_shared<KWLProfileCardButtonView>(ui::Rect{x, 0, w / 3, 35});
    view->numberLabel().setTextColor(ui::Color::rgb255(0, 150, 215));
    view->titleLabel().setText(title);
    addSubview(view);
    return view;
  };
  // The first counter gets no tap action, as there is no page for it.
  recentButtonView_ = counter(0, KWLUtility::KWLLocalizedString("直播时长"));
  followingsButtonView_ = counter(w / 3, KWLUtility::KWLLocalizedString("following"));
  followingsButtonView_->actionButton().setAccessibilityIdentifier("profilecard.counter.following");
  followingsButtonView_->actionButton().addAction(ui::ControlEvent::TouchUpInside,
                                                  [this](ui::Control&) { showFollowersAction(); });
  fansButtonView_ = counter(2 * w / 3, KWLUtility::KWLLocalizedString("粉丝"));
  fansButtonView_->actionButton().setAccessibilityIdentifier("profilecard.counter.fans");
  fansButtonView_->actionButton().addAction(ui::ControlEvent::TouchUpInside,
                                            [this](ui::Control&) { showFansAction(); });
  profileScrollView_ =
      std::make_shared<KWLProfileScrollView>(ui::Rect{0, 40, w, ui::Screen::main().bounds().height() - 157});
  profileScrollView_->setup();
  profileScrollView_->setHidden(true);
  addSubview(profileScrollView_);
}

void KWLProfileCardListView::layoutSubviews() {
  // A layout pass may come before setup. The scroll view is created last there, so once it exists
  // the counters do too.
  if (!profileScrollView_) return;
  const double w = bounds().width();
  const double h = bounds().height();
  recentButtonView_->setFrame({0, 0, w / 3, 35});
  followingsButtonView_->setFrame({w / 3, 0, w / 3, 35});
  fansButtonView_->setFrame({2 * w / 3, 0, w / 3, 35});
  profileScrollView_->setFrame({0, 40, w, std::max(0.0, h - 40)});
}

void KWLProfileCardListView::cardListViewInfo(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  user_ = user;
  recentButtonView_->numberLabel().setAttributedText(KWLUtility::durationWithNumber(
      std::optional<std::int64_t>(user->broadcastDuration().value_or(0)), KWLConfig::baseFontWithSize(15, KWLConfig::fontWeight("Regular"))));
  fansButtonView_->numberLabel().setText(KWLUtility::humanReadableCount(user->followerNumber().value_or(0)));
  followingsButtonView_->numberLabel().setText(KWLUtility::humanReadableCount(user->followingNumber().value_or(0)));
  followObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLProfileCardCellFollowChangeNotification, [this](const foundation::Notification& note) {
        // A note without the flag is treated as an unfollow.
        followChanged(foundation::boolAt(note.userInfo(), "following").value_or(false));
      });
}

void KWLProfileCardListView::followChanged(bool following) {
  const auto me = KWLUtility::currentUserId();
  // A follow from a row changes the viewer's own following count, so another user's card is left
  // alone.
  if (!user_ || !me || user_->userID() != me) return;
  const std::int64_t count = user_->followingNumber().value_or(0) + (following ? 1 : -1);
  // The count never drops below zero: an unfollow at 0 gives -1, which is stored as 0.
  user_->setFollowingNumber(std::max<std::int64_t>(0, count));
  followingsButtonView_->numberLabel().setText(KWLUtility::humanReadableCount(*user_->followingNumber()));
  profileScrollView_->updateTableView(user_);
}

void KWLProfileCardListView::showPage(int page) {
  const double w = profileScrollView_->bounds().width();
  if (!isShowScrollView_) {
    // Opening refreshes the lists before they are shown.
    profileScrollView_->updateTableView(user_);
    showTabelView(true);
    // Jumps without animation because the list has only just appeared; with a width of 375, page 1
    // starts at x = 375.
    profileScrollView_->containerScrollView().setContentOffset({page * w, 0}, false);
  } else if (profileScrollView_->currentPage() == page) {
    // A tap on the counter whose page is already open closes the list.
    showTabelView(false);
  } else {
    profileScrollView_->containerScrollView().setContentOffset({page * w, 0}, true);
  }
}

// The followings counter calls this one, so page 0 belongs to it and page 1 to the fans counter.
void KWLProfileCardListView::showFollowersAction() { showPage(0); }
void KWLProfileCardListView::showFansAction() { showPage(1); }

void KWLProfileCardListView::showTabelView(bool show) {
  isShowScrollView_ = show;
  profileScrollView_->setHidden(!show);
  // Called last, when the flag and the visibility already agree, so the delegate may query or
  // change this view.
  if (auto d = delegate_.lock()) d->cardListShow(show);
}

// Unlike showTabelView(false), this closes the list without telling the delegate and also clears
// its data. The next showPage takes the opening branch and loads the lists again.
void KWLProfileCardListView::hideProfileScrollView() {
  profileScrollView_->setHidden(true);
  isShowScrollView_ = false;
  profileScrollView_->clearData();
}
