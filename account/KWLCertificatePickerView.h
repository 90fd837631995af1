#pragma once
// The credential-type picker that slides up 200 points from below the form: one column of
// the server's types, "确定" and "取消". The first type is chosen as soon as the picker is
// first shown (again after a cancel), before the user scrolls. Main queue only.
#include <memory>
#include <vector>

#include "platform/rx/Subject.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

class KWLCredentialType;
namespace ui {
class Button;
}

class KWLCertificatePickerView : public ui::View,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate {
 public:
  using Types = std::vector<std::shared_ptr<KWLCredentialType>>;

  static std::shared_ptr<KWLCertificatePickerView> certificatePickerView();
  explicit KWLCertificatePickerView(const ui::Rect& frame);

  void showPickerViewAnimation(bool animated, const Types& dataArray, std::function<void()> completion);
  void hide(std::function<void()> ignored);
  void confirmButtoAction();
  void cancelButtonAction();

  ui::PickerView& certificatePicker() { return *picker_; }
  ui::Button& confirmButton() { return *confirmButton_; }
  ui::Button& cancelButton() { return *cancelButton_; }
  const Types& dataArray() const { return dataArray_; }
  // The type that becomes selected.
  const rx::Subject<std::shared_ptr<KWLCredentialType>>& subject() const { return subject_; }
  // false when the user confirms, true when the user cancels.
  const rx::Subject<bool>& comfirmSubject() const { return comfirmSubject_; }
  long sendCount() const { return sendCount_; }

  long numberOfComponents(ui::PickerView&) override { return 1; }
  long numberOfRows(ui::PickerView&, long) override { return static_cast<long>(dataArray_.size()); }
  std::optional<double> widthForComponent(ui::PickerView&, long) override { return 320; }
  std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 30; }
  std::shared_ptr<ui::View> viewForRow(ui::PickerView&, long row, long component,
                                       std::shared_ptr<ui::View> reusing) override;
  void didSelectRow(ui::PickerView&, long row, long component) override;

 private:
  void connect();
  std::shared_ptr<ui::PickerView> picker_;
  std::shared_ptr<ui::Button> confirmButton_, cancelButton_;
  Types dataArray_;
  rx::Subject<std::shared_ptr<KWLCredentialType>> subject_{"certificatePickerView"};
  rx::Subject<bool> comfirmSubject_{"certificatePickViewConfirmSubject"};
  long sendCount_ = 0;
  bool connected_ = false;
};
