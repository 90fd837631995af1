#pragma once
// A text view with its own placeholder label (`myPlaceholder`, light grey until
// `myPlaceholderColor` is set) laid out where the first line of text begins. The label is
// hidden exactly while the view has text, including text still being composed by an input
// method; it follows text set in code, user edits and the view's own text-did-change
// notification. Text and placeholder share the font (15-point system font at creation).
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextView.h"

namespace ui {
class Label;
}  // namespace ui

class KWLPlaceholdTextView : public ui::TextView {
 public:
  KWLPlaceholdTextView();
  explicit KWLPlaceholdTextView(const ui::Rect& frame);
  ~KWLPlaceholdTextView() override;

  const std::string& myPlaceholder() const { return myPlaceholder_; }
  void setMyPlaceholder(std::string placeholder);
  const ui::Color& myPlaceholderColor() const { return myPlaceholderColor_; }
  void setMyPlaceholderColor(ui::Color color);
  // Owned by the view as a subview; null once the view has let it go.
  std::shared_ptr<ui::Label> placeholderLabel() const { return placeholderLabel_.lock(); }

  void setFont(ui::Font font);
  void setText(std::string text);
  void setAttributedText(std::optional<ui::AttributedString> text);

  // Composition does not change the text, yet it covers where the placeholder sits.
  void setMarkedText(const std::string& text) override;
  void unmarkText() override;

  void layoutSubviews() override;

 private:
  void commonInit();
  void updatePlaceholderVisibility();

  std::string myPlaceholder_;
  ui::Color myPlaceholderColor_ = ui::Color::lightGrayColor();
  std::weak_ptr<ui::Label> placeholderLabel_;
  foundation::Observer textDidChangeObserver_;
};
