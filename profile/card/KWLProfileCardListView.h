#pragma once
// The profile card's counters row (broadcast duration, following, fans) and, under it, the
// paged following and fans lists, hidden until a counter is tapped. A counter tap opens the
// lists on its page, switches to it, or closes them; the delegate (the card) grows or
// shrinks to match. On the signed-in user's own card a follow or unfollow from a list row
// moves the following count (never below 0) and reloads both lists. Main queue only.
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class KWLUser;
class KWLProfileCardButtonView;
class KWLProfileScrollView;

class KWLProfileCardListDelegate {
 public:
  virtual ~KWLProfileCardListDelegate() = default;
  virtual void cardListShow(bool shown) = 0;
};

class KWLProfileCardListView : public ui::View {
 public:
  explicit KWLProfileCardListView(const ui::Rect& frame);
  // Builds the counters and the lists; call once the view is held in a shared_ptr.
  void setup();

  void cardListViewInfo(const std::shared_ptr<KWLUser>& user);
  void showFollowersAction();
  void showFansAction();
  void showTabelView(bool show);
  void hideProfileScrollView();
  void layoutSubviews() override;
  void setDelegate(std::weak_ptr<KWLProfileCardListDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isShowScrollView() const { return isShowScrollView_; }
  KWLProfileCardButtonView& recentButtonView() { return *recentButtonView_; }
  KWLProfileCardButtonView& fansButtonView() { return *fansButtonView_; }
  KWLProfileCardButtonView& followingsButtonView() { return *followingsButtonView_; }
  KWLProfileScrollView& profileScrollView() { return *profileScrollView_; }

 private:
  void showPage(int page);
  void followChanged(bool following);

  std::shared_ptr<KWLProfileCardButtonView> recentButtonView_;
  std::shared_ptr<KWLProfileCardButtonView> fansButtonView_;
  std::shared_ptr<KWLProfileCardButtonView> followingsButtonView_;
  std::shared_ptr<KWLProfileScrollView> profileScrollView_;
  bool isShowScrollView_ = false;
  std::shared_ptr<KWLUser> user_;
  foundation::Observer followObserver_;
  std::weak_ptr<KWLProfileCardListDelegate> delegate_;
};
