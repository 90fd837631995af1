#pragma once
// One bar of a vote: a rounded track with a fill that slides to a share between 0 and 1
// over 0.5 s. A new share that arrives while the fill still moves is dropped (the next
// refresh brings it again). Main queue only.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KWLVoteProgressView : public ui::View {
 public:
  static constexpr double kMoveSeconds = 0.5;

  KWLVoteProgressView();

  double progressPercent() const { return progressPercent_; }
  void setProgressPercent(double percent);
  bool inactive() const { return inactive_; }
  void setInactive(bool inactive);
  bool animating() const { return animating_; }

  ui::ImageView& backgroundView() { return *backgroundView_; }
  ui::ImageView& progressView() { return *progressView_; }

  void layoutSubviews() override;

 private:
  double progressPercent_ = 0;
  bool inactive_ = false;
  bool animating_ = false;
  std::shared_ptr<ui::ImageView> backgroundView_;
  std::shared_ptr<ui::ImageView> progressView_;
};
