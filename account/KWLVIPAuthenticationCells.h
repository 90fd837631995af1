#pragma once
// The views of the VIP verification form: the section title, the status text row, the bio
// row, a picture slot and the submit footer. The rows observe the form's view model while
// they show it; a reused row lets go of the previous one. Main queue only.
#include <functional>
#include <memory>

#include "platform/rx/Disposable.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"

class KWLMedia;
class KWLVIPAuthenticationViewModel;
namespace ui {
class ActivityIndicator;
class Button;
class Label;
}

class KWLVIPAuthenticationSectionHeader : public ui::TableViewHeaderFooterView {
 public:
  static constexpr const char* kReuseIdentifier = "KWLVIPAuthenticationSectionHeader";
  KWLVIPAuthenticationSectionHeader();
  ui::Label& titleLabel() { return *titleLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};

// The server's status text: on grey while waiting, on green once approved.
class KWLVIPAuthenticationHintCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLVIPAuthenticationHintCell";
  KWLVIPAuthenticationHintCell();
  ui::Label& titleLabel() { return *titleLabel_; }
  void setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel);
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
};

// The bio, or "请填写个人简介" while it is blank.
class KWLVIPAuthenticationBriefCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLVIPAuthenticationBriefCell";
  KWLVIPAuthenticationBriefCell();
  ui::Label& titleLabel() { return *titleLabel_; }
  void setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel);
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Label> titleLabel_;
  rx::ScopedDisposable observation_;
};

// One picture slot: the picture (or the add image) as the button's background and a trash
// button; both are inert while a submission is in flight.
class KWLVIPAuthenticationPictureCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLVIPAuthenticationPictureCell";
  KWLVIPAuthenticationPictureCell();
  ui::Button& pictureButton() { return *pictureButton_; }
  ui::Button& trashButton() { return *trashButton_; }
  const std::shared_ptr<KWLMedia>& media() const { return media_; }
  void setMedia(std::shared_ptr<KWLMedia> media);
  bool hideTrashButton() const { return hideTrash_; }
  void setHideTrashButton(bool hide);
  void setControllerViewModel(std::shared_ptr<KWLVIPAuthenticationViewModel> viewModel);
  // The taps, until the cell is reused.
  std::function<void()> onPicture, onTrash;
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Button> pictureButton_, trashButton_;
  std::shared_ptr<KWLMedia> media_;
  bool hideTrash_ = false;
  rx::ScopedDisposable observation_;
};

// The submit area: the tip, the red submit button (grey while disabled) and the indicator.
class KWLVIPAuthenticationFooter : public ui::View {
 public:
  static constexpr double kHeight = 110;
  KWLVIPAuthenticationFooter();
  ui::Button& submitButton() { return *submitButton_; }
  ui::ActivityIndicator& indicator() { return *indicator_; }
  ui::Label& tipLabel() { return *tipLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::Button> submitButton_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
  std::shared_ptr<ui::Label> tipLabel_;
};
