#pragma once
// The two-page pager under the profile card's counters: page 0 the users the shown user
// follows, page 1 the user's fans, each a paged follower table; a strip above with a
// pointer under the counter of the page shown. Main queue only.
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class KWLUser;
class KWLFollowerTableView;

class KWLProfileScrollView : public ui::View, public ui::ScrollViewDelegate {
 public:
  explicit KWLProfileScrollView(const ui::Rect& frame);
  // Builds the pager and the lists; call once the view is held in a shared_ptr.
  void setup();

  // Points both lists at the user and loads their first pages.
  void updateTableView(const std::shared_ptr<KWLUser>& user);
  void clearData();
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void layoutSubviews() override;

  int currentPage() const { return currentPage_; }
  ui::ScrollView& containerScrollView() { return *containerScrollView_; }
  ui::View& indicateView() { return *indicateView_; }
  KWLFollowerTableView& followersTableView() { return *followersTableView_; }
  KWLFollowerTableView& fansTableView() { return *fansTableView_; }

 private:
  std::shared_ptr<ui::View> lineView_;
  std::shared_ptr<ui::View> indicateView_;
  std::shared_ptr<ui::ScrollView> containerScrollView_;
  std::shared_ptr<KWLFollowerTableView> fansTableView_;
  std::shared_ptr<KWLFollowerTableView> followersTableView_;
  int currentPage_ = 0;
};
