#pragma once
// A row of segments with titles; one is selected (or none, -1). A tap on another enabled
// segment selects it and sends ValueChanged; selecting from code sends nothing. Title
// attributes per state (font, colour), per-segment widths (0: share the rest) and enabled
// flags, momentary mode. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"

namespace ui {

class SegmentedControl : public Control {
 public:
  explicit SegmentedControl(std::vector<std::string> items = {});

  long numberOfSegments() const { return long(segments_.size()); }
  long selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(long index, bool animated = false);
  void insertSegment(std::string title, long index);
  void removeSegment(long index);
  void removeAllSegments();
  void setTitle(std::string title, long index);
  std::string titleForSegment(long index) const;
  void setWidth(double width, long index);
  double widthForSegment(long index) const;
  void setEnabled(bool enabled, long index);
  bool isEnabledForSegment(long index) const;
  using Control::setEnabled;
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool on) { momentary_ = on; }
  void setTitleTextAttributes(TextAttributes attributes, ControlState state);
  TextAttributes titleTextAttributes(ControlState state) const;
  // The segment under an x position in this view, or -1.
  long segmentAtX(double x) const;
  Rect rectForSegment(long index) const;

  void touchesEnded(const TouchSet& touches) override;
  Size sizeThatFits(Size size) const override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  struct Segment {
    std::string title;
    double width = 0;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  long selected_ = -1;
  bool momentary_ = false;
  std::map<ControlState, TextAttributes> attributes_;
};

}  // namespace ui
