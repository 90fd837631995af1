#pragma once
// The video certificate screen's view: the camera area, the status strip at the top, the
// text to read on its rounded background, the record button and the close button.
// Main queue only.
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
}

class KWLVideoCertView : public ui::View {
 public:
  KWLVideoCertView();

  ui::Label& questionLabel() { return *questionLabel_; }
  ui::Button& recordBtn() { return *recordBtn_; }
  ui::View& containerView() { return *containerView_; }
  // The camera's picture, filling the container.
  ui::ImageView& previewView() { return *previewView_; }
  // The status strip: one line of text.
  ui::Label& topInfoView() { return *topInfoView_; }
  ui::Button& closeButton() { return *closeButton_; }
  ui::View& questionBG() { return *questionBG_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> containerView_, questionBG_;
  std::shared_ptr<ui::ImageView> previewView_;
  std::shared_ptr<ui::Label> questionLabel_, topInfoView_;
  std::shared_ptr<ui::Button> recordBtn_, closeButton_;
};
