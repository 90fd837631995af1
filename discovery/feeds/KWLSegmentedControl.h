#pragma once
// The Watch tab's title control: segment titles side by side on a clear background, the
// selected one in its own font and colour, with a 3-pt stripe as wide as a segment along
// the bottom under it. A tap on another segment selects it and runs the change action;
// selecting from code runs nothing (animated: the stripe slides over 0.2 s). Main thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
}

class KWLSegmentedControl : public ui::View {
 public:
  struct Style {
    ui::Font normalFont;
    ui::Font selectedFont;
    ui::Color normalColor;
    ui::Color selectedColor;
    ui::Color indicatorColor;
  };
  KWLSegmentedControl(const ui::Rect& frame, std::vector<std::string> titles, Style style);

  long selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(long index, bool animated);
  long numberOfSegments() const { return static_cast<long>(buttons_.size()); }
  std::string titleForSegment(long index) const;
  void setIndexChangeBlock(std::function<void(long)> block) { changed_ = std::move(block); }

  ui::Button& segmentButton(long index) { return *buttons_.at(static_cast<std::size_t>(index)); }
  ui::View& selectionIndicator() { return *indicator_; }

 private:
  void select(long index, bool animated, bool byUser);
  ui::Rect indicatorFrame(long index) const;

  std::vector<std::shared_ptr<ui::Button>> buttons_;
  std::shared_ptr<ui::View> indicator_;
  Style style_;
  long selected_ = 0;
  std::function<void(long)> changed_;
};
