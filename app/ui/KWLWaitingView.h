#pragma once
// A blocking wait: a black dimming layer at 0.3 over the content with a grey spinner in the
// middle. Hidden until shown. Main thread only.
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ActivityIndicator;
}

class KWLWaitingView : public ui::View {
 public:
  KWLWaitingView();
  explicit KWLWaitingView(const ui::Rect& frame);

  // Shows the view and starts the spinner, or hides it and stops the spinner.
  void showWaitingView(bool show);

  const std::shared_ptr<ui::View>& emptyView() const { return emptyView_; }
  const std::shared_ptr<ui::ActivityIndicator>& activity() const { return activity_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> emptyView_;
  std::shared_ptr<ui::ActivityIndicator> activity_;
};
