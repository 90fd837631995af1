#pragma once
// The header above a photo card in the following feed: the author's round avatar and
// name (both buttons), a time label and the photo's place. Before reuse both buttons drop
// every action, so the screen's fresh action is the only one. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/TableViewHeaderFooterView.h"

class KWLHomePagePhotoCellViewModel;

namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

class KWLHomePagePhotoHeader : public ui::TableViewHeaderFooterView {
 public:
  static constexpr const char* kIdentifier = "photoHeaderID";
  static constexpr double kHeight = 50;
  explicit KWLHomePagePhotoHeader(std::string reuseIdentifier = kIdentifier);

  void setViewModel(std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel);
  const std::shared_ptr<KWLHomePagePhotoCellViewModel>& viewModel() const { return viewModel_; }
  ui::Button& avatar() { return *avatar_; }
  ui::Button& usernameButton() { return *usernameButton_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::Label& locationLabel() { return *locationLabel_; }

  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<KWLHomePagePhotoCellViewModel> viewModel_;
  std::shared_ptr<ui::Button> avatar_, usernameButton_;
  std::shared_ptr<ui::Label> timeLabel_, locationLabel_;
  std::shared_ptr<ui::View> separator_;
};
