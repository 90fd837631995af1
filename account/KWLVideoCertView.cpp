/*
 * Builds the video certificate screen's view tree once in the constructor and places it by hand in
 * layoutSubviews. The status strip is made by an installed maker or, without one, by a plain
 * label; both are driven through the same small set of calls, so showTopInfo need not know which
 * it has. The maker is shared by all views and read at construction, so it must be installed
 * before a view is made.
 */
#include "account/KWLVideoCertView.h"

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

KWLVideoCertView::TopInfoStripMaker& topInfoStripMaker() {
  static KWLVideoCertView::TopInfoStripMaker maker;
  return maker;
}

// One line of text on a dark band.
KWLVideoCertTopInfoStrip plainStrip() {
  auto label = std::make_shared<ui::Label>();
  label->setFont(KWLConfig::baseRegularFontWithSize(13));
  label->setTextColor(ui::Color::whiteColor());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.4));
  // The closure holds the label weakly, so setting text after the label is gone does nothing.
  std::weak_ptr<ui::Label> weak = label;
  return {label, [] {},
          [weak](std::vector<std::string> items) {
            if (auto l = weak.lock()) l->setText(items.empty() ? "" : items.front());
          },
          [] {}};
}

}  // namespace

void KWLVideoCertView::setTopInfoStripMaker(TopInfoStripMaker maker) { topInfoStripMaker() = std::move(maker); }

KWLVideoCertView::KWLVideoCertView()
    : containerView_(std::make_shared<ui::View>()),
      questionBG_(std::make_shared<ui::View>()),
      previewView_(std::make_shared<ui::ImageView>()),
      questionLabel_(std::make_shared<ui::Label>()),
      topInfo_(topInfoStripMaker() ? topInfoStripMaker()(ui::Rect{}) : plainStrip()),
      recordBtn_(std::make_shared<ui::Button>()),
      closeButton_(std::make_shared<ui::Button>()) {
  setBackgroundColor(ui::Color::blackColor());
  containerView_->setBackgroundColor(ui::Color::rgb255(30, 30, 30));
  questionBG_->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.5));
  questionBG_->layer().setCornerRadius(4);
  questionBG_->setClipsToBounds(true);
  questionLabel_->setNumberOfLines(0);
  questionLabel_->setTextAlignment(ui::TextAlignment::Center);
  questionLabel_->setFont(KWLConfig::baseRegularFontWithSize(16));
  questionLabel_->setTextColor(ui::Color::whiteColor());
  recordBtn_->layer().setCornerRadius(4);
  recordBtn_->setClipsToBounds(true);
  recordBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlStates::Normal);
  recordBtn_->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(16));
  closeButton_->setImage(ui::Image::named("btn-close"), ui::ControlStates::Normal);
  previewView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  previewView_->setClipsToBounds(true);
  containerView_->addSubview(previewView_);
  addSubview(containerView_);
  // A maker may return a strip without a view. The whole strip is then replaced, since
  // layoutSubviews and topInfoView dereference the view unchecked.
  if (!topInfo_.view) topInfo_ = plainStrip();
  addSubview(topInfo_.view);
  questionBG_->addSubview(questionLabel_);
  addSubview(questionBG_);
  addSubview(recordBtn_);
  addSubview(closeButton_);
}

void KWLVideoCertView::layoutSubviews() {
  ui::View::layoutSubviews();
  const auto b = bounds();
  containerView_->setFrame(b);
  previewView_->setFrame(containerView_->bounds());
  // At a width of 375 the strip spans 10 to 315 and the close button 325 to 369, so they do not
  // overlap.
  topInfo_.view->setFrame({10, 24, b.width() - 70, 30});
  closeButton_->setFrame({b.width() - 44 - 6, 20, 44, 30});
  questionBG_->setFrame({20, b.height() * 0.55, b.width() - 40, 90});
  questionLabel_->setFrame({10, 5, b.width() - 60, 80});
  recordBtn_->setFrame({40, b.height() - 44 - 40, b.width() - 80, 44});
}

void KWLVideoCertView::showTopInfo(const std::string& text) {
  topInfoText_ = text;
  // A maker may leave calls empty, and calling an empty std::function throws, so each is tested
  // first.
  if (topInfo_.stop) topInfo_.stop();
  if (topInfo_.setInfoArray) topInfo_.setInfoArray({text});
  if (topInfo_.start) topInfo_.start();
}
