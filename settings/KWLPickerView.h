#pragma once
// The language chooser of the settings: a 200-point sheet that slides up from the bottom
// of the key window with a one-column wheel of language names ("简体中文", "正體中文"),
// "取消" at its top left and "确定" at its top right, over the window dimmed to half-
// transparent black. Confirming reports the name selected on the wheel to the delegate.
// The picker's two views stay in the key window (hidden below the screen) while it lives.
// Main queue only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PickerView.h"

namespace ui {
class Button;
}

class KWLSettingsDelegate {
 public:
  virtual ~KWLSettingsDelegate() = default;
  virtual void languageSelected(const std::string& language) = 0;
};

class KWLPickerView : public ui::PickerViewDataSource,
                      public ui::PickerViewDelegate,
                      public std::enable_shared_from_this<KWLPickerView> {
 public:
  static constexpr double kSheetHeight = 200;
  static constexpr double kAnimationSeconds = 0.3;
  static std::shared_ptr<KWLPickerView> make();
  ~KWLPickerView() override;

  void setDelegate(std::weak_ptr<KWLSettingsDelegate> d) { delegate_ = std::move(d); }
  const std::vector<std::string>& languages() const { return languages_; }
  const std::string& selectedLanguage() const { return selectedLanguage_; }

  void showPickerView();
  void hidePickerView();
  // The owner turns the wheel; the row's text becomes the selected language.
  void selectRow(long row, bool animated);
  void selectedCancel();
  void selectedConfirm();

  ui::PickerView& pickerView() { return *pickerView_; }
  ui::View& containerView() { return *containerView_; }
  ui::View& backgroundView() { return *backgroundView_; }
  ui::Button& cancelButton() { return *cancelButton_; }
  ui::Button& confirmButton() { return *confirmButton_; }

  long numberOfComponents(ui::PickerView&) override { return 1; }
  long numberOfRows(ui::PickerView&, long) override { return long(languages_.size()); }
  std::optional<double> widthForComponent(ui::PickerView&, long) override { return 200; }
  std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 30; }
  std::shared_ptr<ui::View> viewForRow(ui::PickerView&, long row, long component,
                                       std::shared_ptr<ui::View> reusing) override;
  void didSelectRow(ui::PickerView&, long row, long component) override;

 private:
  KWLPickerView();
  void setupPickerView();
  std::weak_ptr<KWLSettingsDelegate> delegate_;
  std::vector<std::string> languages_{"简体中文", "正體中文"};
  std::string selectedLanguage_;
  std::shared_ptr<ui::PickerView> pickerView_;
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::Button> cancelButton_;
  std::shared_ptr<ui::Button> confirmButton_;
  std::shared_ptr<ui::View> backgroundView_;
};
