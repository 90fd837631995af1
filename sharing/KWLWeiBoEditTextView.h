#pragma once
// The text view of the Weibo share editor: a counter "count/120" (UTF-16 units) in its
// bottom-right corner, whose count turns red while the text is over 120, and a callback
// told on every change whether the text is over the limit. Typing past the limit is never
// blocked; text set by code is not a change. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextView.h"

namespace ui {
class Label;
}

class KWLWeiBoEditTextView : public ui::TextView, public ui::TextViewDelegate {
 public:
  static constexpr std::size_t kLimit = 120;
  static std::shared_ptr<KWLWeiBoEditTextView> make(const ui::Rect& frame);
  explicit KWLWeiBoEditTextView(const ui::Rect& frame);

  void numberOfLetterBeyondLimits(std::function<void(bool)> callback) { callback_ = std::move(callback); }
  ui::Label& letterNumL() { return *letterNumL_; }
  std::size_t letterCount() const;
  // "count/120" with the count red when over the limit, grey otherwise.
  static ui::AttributedString counterText(std::size_t count, const ui::Color& grey);

  bool shouldChangeText(ui::TextView&, foundation::TextRange, const std::string&) override { return true; }
  void textViewDidChange(ui::TextView&) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> letterNumL_;
  std::function<void(bool)> callback_;
};
