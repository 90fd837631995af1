#pragma once
// A row of page dots. The current page stays in range; a tap right or left of the current
// dot moves one page and sends ValueChanged. Hidden for a single page when asked. Main thread only.
#include "platform/ui/Control.h"

namespace ui {

class PageControl : public Control {
 public:
  PageControl();
  explicit PageControl(const Rect& frame);

  long numberOfPages() const { return pages_; }
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  void setCurrentPage(long page);
  bool hidesForSinglePage() const { return hidesForSingle_; }
  void setHidesForSinglePage(bool on);
  Color pageIndicatorTintColor() const { return dotColor_; }
  void setPageIndicatorTintColor(Color c);
  Color currentPageIndicatorTintColor() const { return currentColor_; }
  void setCurrentPageIndicatorTintColor(Color c);
  static Size sizeForNumberOfPages(long n);

  void touchesEnded(const TouchSet& touches) override;
  Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  bool shouldDraw() const { return pages_ > 0 && !(hidesForSingle_ && pages_ == 1); }
  long pages_ = 0;
  long current_ = 0;
  bool hidesForSingle_ = false;
  Color dotColor_ = Color::white(1, 0.35);
  Color currentColor_ = Color::whiteColor();
};

}  // namespace ui
