#pragma once
// The row of label buttons at the top of the list-style hot feed: two columns of 44-pt
// buttons, 5 pt apart, one per label, each running the action with its label. Filling the
// row again replaces its buttons. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

class KWLTag;

class KWLLiveLabelButton : public ui::Button {
 public:
  using ui::Button::Button;
  const std::shared_ptr<KWLTag>& model() const { return model_; }
  void setModel(std::shared_ptr<KWLTag> model) { model_ = std::move(model); }

 private:
  std::shared_ptr<KWLTag> model_;
};

class KWLLiveLabelCell : public ui::TableViewCell {
 public:
  using Action = std::function<void(const std::shared_ptr<KWLTag>&)>;
  explicit KWLLiveLabelCell(const std::string& reuseIdentifier = "KWLLiveLabelCell");

  void updateWithArray(std::vector<std::shared_ptr<KWLTag>> labels, Action action);
  // 5 + 49 per row of two labels; 0.0001 without labels.
  static double cellHeightWithArray(const std::vector<std::shared_ptr<KWLTag>>& labels);

  const std::vector<std::shared_ptr<KWLLiveLabelButton>>& buttons() const { return buttons_; }

 private:
  std::vector<std::shared_ptr<KWLTag>> modelArray_;
  Action action_;
  std::vector<std::shared_ptr<KWLLiveLabelButton>> buttons_;
};
