#pragma once
// The thin bar of the list-style hot feed that leads back to the popular list (" 返回热门总榜").
// After a recommended refresh it first shows the tip over itself for 2 s; its button is off
// while the tip shows. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace ui {
class Button;
}

class KWLLiveRecommendDesTableViewCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLLiveRecommendDesTableViewCellIde";
  explicit KWLLiveRecommendDesTableViewCell(const std::string& reuseIdentifier = kReuseIdentifier);

  void setButtonAction(std::function<void()> action) { buttonAction_ = std::move(action); }
  // With show and a text, the toast shows it over the bar, then `completion` runs and the
  // button works again. Without show, or without a text, nothing shows, the button stays
  // usable and `completion` does not run.
  void showToastMessage(const std::string& message, bool show, std::function<void()> completion);

  ui::Button& recommendBtn() { return *recommendBtn_; }

 private:
  std::shared_ptr<ui::View> containerView_;
  std::shared_ptr<ui::Button> recommendBtn_;
  std::function<void()> buttonAction_;
};
