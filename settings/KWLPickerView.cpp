/*
 * Builds the two views of the language sheet once, parks them in the key window and from then on
 * moves and fades them. Turning the wheel, by hand or through selectRow, ends in didSelectRow,
 * which keeps the chosen name in selectedLanguage_; confirming hands that name to the delegate.
 * Pickers come from make(), because the setup needs a shared_ptr to the object.
 */
#include "settings/KWLPickerView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

// languages_ is declared before selectedLanguage_ and so is filled first; with the two swapped,
// front() would read an unbuilt vector.
KWLPickerView::KWLPickerView() : selectedLanguage_(languages_.front()) {}

KWLPickerView::~KWLPickerView() {
  // The window holds its own references to both views, so dropping the members alone would leave
  // them in it.
  if (backgroundView_) backgroundView_->removeFromSuperview();
  if (containerView_) containerView_->removeFromSuperview();
}

std::shared_ptr<KWLPickerView> KWLPickerView::make() {
  // weak_from_this() is empty inside the constructor, so the data source, the delegate and the
  // button actions are wired in a second step. The private constructor rules out make_shared.
  std::shared_ptr<KWLPickerView> picker(new KWLPickerView());
  picker->setupPickerView();
  return picker;
}

void KWLPickerView::setupPickerView() {
  const auto screen = ui::Screen::main().bounds();
  // Starts just below the screen: at a height of 568 the sheet spans 568 to 768. The 40-point
  // button strip and the 160-point wheel add up to kSheetHeight.
  containerView_ = std::make_shared<ui::View>(ui::Rect{0, screen.height(), screen.width(), kSheetHeight});
  containerView_->setBackgroundColor(ui::Color::rgb255(220, 220, 220));
  containerView_->setAccessibilityIdentifier("languagePicker");
  pickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 40, screen.width(), 160});
  pickerView_->setBackgroundColor(ui::Color::whiteColor());
  pickerView_->setDataSource(weak_from_this());
  pickerView_->setDelegate(weak_from_this());
  containerView_->addSubview(pickerView_);
  std::weak_ptr<KWLPickerView> weak = weak_from_this();
  auto button = [&](ui::Rect frame, const char* title, void (KWLPickerView::*action)()) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle(KWLLocalizedString(title));
    b->setTitleColor(KWLConfig::defaultTintColor());
    b->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(14));
    // The picker owns the button and the button its action, so a strong pointer here would keep
    // the picker alive for good.
    b->addAction(ui::ControlEvent::TouchUpInside, [weak, action](ui::Control&) {
      if (auto self = weak.lock()) ((*self).*action)();
    });
    containerView_->addSubview(b);
    return b;
  };
  cancelButton_ = button({0, 0, 60, 40}, "取消", &KWLPickerView::selectedCancel);
  confirmButton_ = button({screen.width() - 60, 0, 60, 40}, "确定", &KWLPickerView::selectedConfirm);
  backgroundView_ = std::make_shared<ui::View>(screen);
  backgroundView_->setBackgroundColor(ui::Color::blackColor());
  backgroundView_->setAlpha(0);
  if (auto* window = ui::Application::shared().keyWindow()) {
    window->addSubview(backgroundView_);
    window->addSubview(containerView_);
  }
  pickerView_->reloadAllComponents();
}

std::shared_ptr<ui::View> KWLPickerView::viewForRow(ui::PickerView&, long row, long, std::shared_ptr<ui::View>) {
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 30});
  label->setTextAlignment(ui::TextAlignment::Center);
  if (row >= 0 && std::size_t(row) < languages_.size()) label->setText(languages_[std::size_t(row)]);
  return label;
}

void KWLPickerView::didSelectRow(ui::PickerView&, long row, long) {
  if (row >= 0 && std::size_t(row) < languages_.size()) selectedLanguage_ = languages_[std::size_t(row)];
}

void KWLPickerView::selectRow(long row, bool animated) {
  pickerView_->selectRow(row, 0, animated);
  // Records the name directly instead of counting on the wheel to report a turn made by code; a
  // row out of range leaves the selection as it was.
  didSelectRow(*pickerView_, row, 0);
}

void KWLPickerView::showPickerView() {
  pickerView_->reloadAllComponents();
  const double height = ui::Screen::main().bounds().height();
  if (auto* window = ui::Application::shared().keyWindow()) {
    // Over whatever the window shows now.
    window->bringSubviewToFront(backgroundView_.get());
    // After the background, or the dimming would cover the sheet.
    window->bringSubviewToFront(containerView_.get());
  }
  auto background = backgroundView_;
  auto container = containerView_;
  ui::View::animate(kAnimationSeconds, [background, container, height] {
    background->setAlpha(0.5);
    auto frame = container->frame();
    frame.origin.y = height - kSheetHeight;
    container->setFrame(frame);
  });
}

void KWLPickerView::hidePickerView() {
  const double height = ui::Screen::main().bounds().height();
  auto background = backgroundView_;
  auto container = containerView_;
  ui::View::animate(kAnimationSeconds, [background, container, height] {
    background->setAlpha(0);
    auto frame = container->frame();
    frame.origin.y = height;
    container->setFrame(frame);
  });
}

// selectedLanguage_ keeps the name the wheel was left on; the settings screen selects the stored
// language's row again at each opening.
void KWLPickerView::selectedCancel() { hidePickerView(); }

void KWLPickerView::selectedConfirm() {
  hidePickerView();
  if (auto delegate = delegate_.lock()) delegate->languageSelected(selectedLanguage_);
}
