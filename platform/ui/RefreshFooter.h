#pragma once
// A load-more footer revealed below the end of a scroll view's content. Dragged past its
// height it goes to Pulling; released there it loads: the bottom inset grows by its height
// and the refreshing block runs. endRefreshing returns to idle; endRefreshingWithNoMoreData
// stops loading for good (until resetNoMoreData). Each state has a text. With
// automaticallyHidden (the default) it hides whenever the list reloads with no rows and
// shows when it has rows. A hidden footer never loads. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "platform/ui/RefreshComponent.h"

namespace ui {

class Label;

class RefreshFooter : public RefreshComponent {
 public:
  static constexpr double kHeight = 44;
  RefreshFooter();
  ~RefreshFooter() override;

  void beginRefreshing() override;
  void endRefreshing() override;
  void endRefreshingWithNoMoreData();
  void resetNoMoreData();
  void setState(RefreshState state) override;

  Label& stateLabel() { return *stateLabel_; }
  void setTitle(std::string title, RefreshState state);
  std::string titleForState(RefreshState state) const;
  bool automaticallyHidden() const { return autoHidden_; }
  void setAutomaticallyHidden(bool on) { autoHidden_ = on; }

  void scrollViewContentOffsetDidChange() override;
  void scrollViewContentSizeDidChange() override;
  void scrollViewDidEndDragging() override;
  void scrollViewDataReloaded(long count) override;
  void layoutSubviews() override;

 protected:
  void placeInScrollView() override;

 private:
  // How far the content is pulled up past its resting end.
  double pullDistance() const;
  void setInsetAdded(bool added);
  std::shared_ptr<Label> stateLabel_;
  std::map<RefreshState, std::string> titles_;
  bool autoHidden_ = true;
  bool insetAdded_ = false;
};

}  // namespace ui
