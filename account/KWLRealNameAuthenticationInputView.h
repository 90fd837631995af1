#pragma once
// The identity block of the real-name form: name, credential type (a tappable row that asks
// for the picker) and credential number. It reports through signals and never touches the
// form itself. Main queue only.
#include <memory>
#include <string>

#include "platform/rx/Signal.h"
#include "platform/rx/Subject.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
class TextField;
}

class KWLRealNameAuthenticationInputView : public ui::View {
 public:
  static std::shared_ptr<KWLRealNameAuthenticationInputView> realNameAuthenInputView();
  explicit KWLRealNameAuthenticationInputView(const ui::Rect& frame);

  ui::Label& nameLabel() { return *nameLabel_; }
  ui::TextField& nameTextField() { return *nameTextField_; }
  ui::Label& certificateTypeLabel() { return *certificateTypeLabel_; }
  ui::Label& IDTypeLabel() { return *IDTypeLabel_; }
  ui::View& certificateTypeContainer() { return *certificateTypeContainer_; }
  ui::Button& triangleButton() { return *triangleButton_; }
  ui::Label& IDLabel() { return *IDLabel_; }
  ui::TextField& IDTextField() { return *IDTextField_; }

  // The field's text now, then after every edit.
  rx::Signal<std::string> nameTextFieldSignal() const;
  rx::Signal<std::string> IDTextFieldSignal() const;
  // True to show the picker, false to hide it, at each tap on the type row.
  const rx::Subject<bool>& inputViewSubject() const { return inputViewSubject_; }

  bool isShowCertificateType() const { return isShowCertificateType_; }
  void setIsShowCertificateType(bool show) { isShowCertificateType_ = show; }

  // Sets the type row's text; grey while it is the prompt, dark grey otherwise.
  void setIDTypeText(const std::string& text);

  void endEdit();
  void tapAction();

 private:
  std::shared_ptr<ui::Label> nameLabel_, certificateTypeLabel_, IDTypeLabel_, IDLabel_;
  std::shared_ptr<ui::TextField> nameTextField_, IDTextField_;
  std::shared_ptr<ui::View> certificateTypeContainer_;
  std::shared_ptr<ui::Button> triangleButton_;
  rx::Subject<bool> inputViewSubject_{"inputViewSubject"};
  rx::Subject<std::string> nameChanges_, IDChanges_;
  bool isShowCertificateType_ = false;
};
