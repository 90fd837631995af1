/*
 * Builds the picker panel, slides it with a transform and reports through two subjects: one
 * carries the chosen type as the wheel moves, the other tells whether the panel was closed by
 * confirming or cancelling. dataArray_ feeds the wheel, and sendCount_ records whether the first
 * type has been sent without a user's choice.
 */
#include "account/KWLCertificatePickerView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "models/account/KWLCredentialType.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {
// Equal to the panel's height, 40 for the buttons plus 160 for the wheel, so the slide uncovers
// all of it. Change the two together.
constexpr double kRise = 200;
constexpr double kSlideSeconds = 0.25;
}  // namespace

std::shared_ptr<KWLCertificatePickerView> KWLCertificatePickerView::certificatePickerView() {
  return std::make_shared<KWLCertificatePickerView>(ui::Rect{0, 0, ui::Screen::main().bounds().width(), 200});
}

KWLCertificatePickerView::KWLCertificatePickerView(const ui::Rect& frame) : ui::View(frame) {
  const double W = frame.width();
  setBackgroundColor(ui::Color::whiteColor());
  cancelButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 70, 40});
  cancelButton_->setTitle(KWLLocalizedString("取消"));
  cancelButton_->setTitleColor(ui::Color::rgb255(131, 130, 130));
  confirmButton_ = std::make_shared<ui::Button>(ui::Rect{W - 70, 0, 70, 40});
  confirmButton_->setTitle(KWLLocalizedString("确定"));
  confirmButton_->setTitleColor(ui::Color::rgb255(255, 83, 83));
  picker_ = std::make_shared<ui::PickerView>(ui::Rect{0, 40, W, 160});
  addSubview(cancelButton_);
  addSubview(confirmButton_);
  addSubview(picker_);
  // No shared_ptr owns the view while its constructor runs, so a weak reference cannot be taken
  // here.
  auto* self = this;
  confirmButton_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) { self->confirmButtoAction(); });
  cancelButton_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) { self->cancelButtonAction(); });
}

// The picker holds its source weakly, so it is connected once this view is shared.
void KWLCertificatePickerView::connect() {
  if (connected_) return;
  connected_ = true;
  auto self = sharedAs<KWLCertificatePickerView>();
  picker_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
  picker_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
}

void KWLCertificatePickerView::showPickerViewAnimation(bool animated, const Types& dataArray, std::function<void()>) {
  connect();
  dataArray_ = dataArray;
  if (!animated) {
    setTransform(ui::AffineTransform::translation(0, -kRise));
    return;
  }
  std::weak_ptr<KWLCertificatePickerView> weak = sharedAs<KWLCertificatePickerView>();
  ui::View::animate(
      kSlideSeconds, [weak] { if (auto s = weak.lock()) s->setTransform(ui::AffineTransform::translation(0, -kRise)); },
      [weak](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->picker_->reloadAllComponents();
        // The count goes from 0 to 1 here, so showing the panel again after a confirm does not
        // overwrite the choice. An empty list sends nothing and leaves the count at 0, and a later
        // show with types still sends one.
        if (!s->dataArray_.empty() && s->sendCount_ == 0) {
          s->subject_.sendNext(s->dataArray_.front());
          ++s->sendCount_;
        }
      });
}

void KWLCertificatePickerView::hide(std::function<void()>) {
  std::weak_ptr<KWLCertificatePickerView> weak = sharedAs<KWLCertificatePickerView>();
  ui::View::animate(kSlideSeconds, [weak] {
    if (auto s = weak.lock()) s->setTransform(ui::AffineTransform());
  });
}

void KWLCertificatePickerView::confirmButtoAction() {
  hide(nullptr);
  // The type itself has already gone out through subject_, so a confirm carries just the flag.
  comfirmSubject_.sendNext(false);
}

void KWLCertificatePickerView::cancelButtonAction() {
  hide(nullptr);
  // With the count back at 0 the next animated show sends the first type again, and the wheel
  // returns to row 0 to agree with it. An empty list has no row to select.
  sendCount_ = 0;
  if (!dataArray_.empty()) picker_->selectRow(0, 0, false);
  comfirmSubject_.sendNext(true);
}

std::shared_ptr<ui::View> KWLCertificatePickerView::viewForRow(ui::PickerView&, long row, long,
                                                               std::shared_ptr<ui::View>) {
  auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 320, 30});
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(KWLConfig::baseRegularFontWithSize(16));
  // A row outside the list gets a blank label instead of a read past the end.
  if (row >= 0 && static_cast<std::size_t>(row) < dataArray_.size()) {
    label->setText(dataArray_[static_cast<std::size_t>(row)]->credentialDescription().value_or(""));
  }
  return label;
}

void KWLCertificatePickerView::didSelectRow(ui::PickerView&, long row, long) {
  if (row >= 0 && static_cast<std::size_t>(row) < dataArray_.size()) {
    subject_.sendNext(dataArray_[static_cast<std::size_t>(row)]);
  }
}
