#pragma once
// The video certificate screen's view: the camera area, the status strip at the top, the
// text to read on its rounded background, the record button and the close button.
// Main queue only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}

// The status strip's view and calls.
struct KWLVideoCertTopInfoStrip {
  std::shared_ptr<ui::View> view;
  std::function<void()> stop;
  std::function<void(std::vector<std::string> infoArray)> setInfoArray;
  std::function<void()> start;
};

class KWLVideoCertView : public ui::View {
 public:
  // The live rooms' rotating top information strip lives in a subsystem built on this one,
  // so the application shell installs its maker at start-up; without one the strip is a
  // plain line of text.
  using TopInfoStripMaker = std::function<KWLVideoCertTopInfoStrip(const ui::Rect& frame)>;
  static void setTopInfoStripMaker(TopInfoStripMaker maker);

  KWLVideoCertView();

  ui::Label& questionLabel() { return *questionLabel_; }
  ui::Button& recordBtn() { return *recordBtn_; }
  ui::View& containerView() { return *containerView_; }
  // The camera's picture, filling the container.
  ui::ImageView& previewView() { return *previewView_; }
  // The status strip.
  ui::View& topInfoView() { return *topInfo_.view; }
  // Stops the strip, gives it this one text and starts it again.
  void showTopInfo(const std::string& text);
  // The text the strip was given last.
  const std::string& topInfoText() const { return topInfoText_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::View& questionBG() { return *questionBG_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> containerView_, questionBG_;
  std::shared_ptr<ui::ImageView> previewView_;
  std::shared_ptr<ui::Label> questionLabel_;
  KWLVideoCertTopInfoStrip topInfo_;
  std::string topInfoText_;
  std::shared_ptr<ui::Button> recordBtn_, closeButton_;
};
