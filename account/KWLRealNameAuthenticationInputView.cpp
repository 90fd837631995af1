#include "account/KWLRealNameAuthenticationInputView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"

namespace {

std::shared_ptr<ui::Label> caption(const ui::Rect& frame, const char* text) {
  auto label = std::make_shared<ui::Label>(frame);
  label->setFont(KWLConfig::baseRegularFontWithSize(14));
  label->setTextColor(ui::Color::rgb255(64, 64, 64));
  label->setText(KWLLocalizedString(text));
  return label;
}

std::shared_ptr<ui::TextField> field(const ui::Rect& frame, const char* placeholder) {
  auto f = std::make_shared<ui::TextField>(frame);
  f->setBackgroundColor(ui::Color::whiteColor());
  f->layer().setCornerRadius(3);
  f->setClipsToBounds(true);
  f->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 44}));
  f->setLeftViewMode(ui::TextFieldViewMode::Always);
  f->setFont(KWLConfig::baseRegularFontWithSize(14));
  f->setPlaceholder(KWLLocalizedString(placeholder));
  return f;
}

}  // namespace

std::shared_ptr<KWLRealNameAuthenticationInputView> KWLRealNameAuthenticationInputView::realNameAuthenInputView() {
  return std::make_shared<KWLRealNameAuthenticationInputView>(
      ui::Rect{0, 80, ui::Screen::main().bounds().width(), 132});
}

KWLRealNameAuthenticationInputView::KWLRealNameAuthenticationInputView(const ui::Rect& frame) : ui::View(frame) {
  const double W = frame.width();
  const double fieldX = 90, fieldW = W - fieldX - 10;
  nameLabel_ = caption({10, 0, 80, 44}, "姓名");
  nameTextField_ = field({fieldX, 0, fieldW, 40}, "请输入姓名");
  certificateTypeLabel_ = caption({10, 44, 80, 44}, "证件类型");
  certificateTypeContainer_ = std::make_shared<ui::View>(ui::Rect{fieldX, 44, fieldW, 40});
  certificateTypeContainer_->setBackgroundColor(ui::Color::whiteColor());
  certificateTypeContainer_->layer().setCornerRadius(3);
  IDTypeLabel_ = std::make_shared<ui::Label>(ui::Rect{10, 0, fieldW - 40, 40});
  IDTypeLabel_->setFont(KWLConfig::baseRegularFontWithSize(14));
  certificateTypeContainer_->addSubview(IDTypeLabel_);
  triangleButton_ = std::make_shared<ui::Button>(ui::Rect{fieldW - 30, 10, 20, 20});
  triangleButton_->setTitle(std::string("▾"));
  triangleButton_->setTitleColor(ui::Color::rgb255(180, 180, 180));
  certificateTypeContainer_->addSubview(triangleButton_);
  IDLabel_ = caption({10, 88, 80, 44}, "证件号码");
  IDTextField_ = field({fieldX, 88, fieldW, 40}, "请输入证件号码");
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           nameLabel_, nameTextField_, certificateTypeLabel_, certificateTypeContainer_, IDLabel_, IDTextField_}) {
    addSubview(v);
  }
  setIDTypeText(KWLLocalizedString("请选择证件类型"));

  auto* self = this;
  certificateTypeContainer_->addGestureRecognizer(
      std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) { self->tapAction(); }));
  triangleButton_->addAction(ui::ControlEvent::TouchUpInside, [self](ui::Control&) { self->tapAction(); });
  nameTextField_->addTextChangeObserver([names = nameChanges_](const std::string& text) { names.sendNext(text); });
  IDTextField_->addTextChangeObserver([ids = IDChanges_](const std::string& text) { ids.sendNext(text); });
}

rx::Signal<std::string> KWLRealNameAuthenticationInputView::nameTextFieldSignal() const {
  return nameChanges_.signal().startWith(nameTextField_->text());
}

rx::Signal<std::string> KWLRealNameAuthenticationInputView::IDTextFieldSignal() const {
  return IDChanges_.signal().startWith(IDTextField_->text());
}

void KWLRealNameAuthenticationInputView::setIDTypeText(const std::string& text) {
  IDTypeLabel_->setText(text);
  const bool prompt = text == KWLLocalizedString("请选择证件类型");
  IDTypeLabel_->setTextColor(prompt ? ui::Color::rgb255(180, 180, 180) : ui::Color::rgb255(64, 64, 64));
}

void KWLRealNameAuthenticationInputView::endEdit() {
  nameTextField_->resignFirstResponder();
  IDTextField_->resignFirstResponder();
}

void KWLRealNameAuthenticationInputView::tapAction() {
  isShowCertificateType_ = !isShowCertificateType_;
  endEdit();
  inputViewSubject_.sendNext(isShowCertificateType_);
}
