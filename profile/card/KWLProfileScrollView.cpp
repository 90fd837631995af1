/*
 * Puts two user lists side by side in a horizontally paging scroll view and moves a pointer above
 * them as it scrolls. setup() has to run before updateTableView() or clearData(), which use the
 * lists without checking that they exist. updateTableView() gives both lists their request and
 * starts loading, while scrollViewDidScroll() derives the current page and the pointer's position
 * from the scroll offset.
 */
#include "profile/card/KWLProfileScrollView.h"

#include "app/ui/KWLEmptyView.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"
#include "profile/lists/KWLFollowerTableView.h"

KWLProfileScrollView::KWLProfileScrollView(const ui::Rect& frame) : ui::View(frame) {}

void KWLProfileScrollView::setup() {
  const double w = bounds().width();
  const double h = bounds().height();
  lineView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, 12});
  lineView_->setBackgroundColor(ui::Color::patternImage(ui::Image::named("profile_card_divider_bg")));
  addSubview(lineView_);
  indicateView_ = std::make_shared<ui::View>(ui::Rect{w / 2 - 12, 0, 24, 12});
  indicateView_->setBackgroundColor(ui::Color::patternImage(ui::Image::named("profile_card_divider")));
  lineView_->addSubview(indicateView_);
  containerScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 12, w, h - 12});
  containerScrollView_->setPagingEnabled(true);
  containerScrollView_->setAlwaysBounceHorizontal(true);
  // Two pages wide; the height of 0 leaves the pager nothing to scroll vertically, so vertical
  // movement belongs to the lists.
  containerScrollView_->setContentSize({2 * w, 0});
  // shared_from_this() needs an existing shared_ptr owner, which is why this work is not done in
  // the constructor.
  containerScrollView_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
  addSubview(containerScrollView_);
  followersTableView_ = KWLFollowerTableView::make({0, 0, w, h - 12}, false, foundation::Value(nullptr), {});
  fansTableView_ = KWLFollowerTableView::make({w, 0, w, h - 12}, false, foundation::Value(nullptr), {});
  containerScrollView_->addSubview(followersTableView_);
  containerScrollView_->addSubview(fansTableView_);
}

void KWLProfileScrollView::layoutSubviews() {
  // Layout may be requested before setup() has created the subviews.
  if (!containerScrollView_) return;
  const double w = bounds().width();
  const double h = bounds().height();
  lineView_->setFrame({0, 0, w, 12});
  containerScrollView_->setFrame({0, 12, w, h - 12});
  containerScrollView_->setContentSize({2 * w, 0});
  followersTableView_->setFrame({0, 0, w, h - 12});
  fansTableView_->setFrame({w, 0, w, h - 12});
  // The empty view is 64 points shorter than its list: h = 300 gives 224. Heights below 76 give 0
  // instead of a negative size.
  followersTableView_->emptyView().setFrame({0, 0, w, std::max(0.0, h - 12 - 64)});
  fansTableView_->emptyView().setFrame({0, 0, w, std::max(0.0, h - 12 - 64)});
}

void KWLProfileScrollView::updateTableView(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  const foundation::Value parameters = {
      {"user_id", user->userID() ? foundation::Value(*user->userID()) : foundation::Value(nullptr)}};
  // followersTableView_ holds the users this user follows and fansTableView_ those who follow the
  // user, so the paths must not be swapped to suit the member names. Each request is set before
  // loading starts.
  followersTableView_->setDictionary({{"path", "/api/v4/getFollowingUsers"}, {"parameters", parameters}});
  fansTableView_->setDictionary({{"path", "/api/v4/getFollowedUsers"}, {"parameters", parameters}});
  followersTableView_->loadPeopleData(std::nullopt);
  fansTableView_->loadPeopleData(std::nullopt);
}

void KWLProfileScrollView::clearData() {
  followersTableView_->clearData();
  fansTableView_->clearData();
}

void KWLProfileScrollView::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double w = bounds().width();
  const double x = scrollView.contentOffset().x;
  // Page 1 begins 10 points before the scroll ends: with w = 375 it starts at x = 365. A small
  // negative offset from bouncing truncates to 0, and the width check avoids dividing by zero or a
  // negative number.
  currentPage_ = w > 10 ? static_cast<int>(x / (w - 10)) : 0;
  // Points at the middle of the second or third of three equal columns. With w = 375, x = 0 gives
  // 125 + 62.5 = 187.5 and x = 375 gives 312.5; between the pages it moves at a third of the
  // scroll distance.
  indicateView_->setCenter({(x + w) / 3 + w / 6, 6});
}
