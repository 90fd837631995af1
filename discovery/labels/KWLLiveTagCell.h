#pragma once
// The row of label buttons of the card-style hot grid: two columns of 44-pt buttons on the
// default background, one per label, each running the action with its label. Filling the
// cell again replaces its buttons (a reused cell never stacks the old ones). Main thread
// only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"

class KWLTag;

class KWLLiveTagButton : public ui::Button {
 public:
  using ui::Button::Button;
  const std::shared_ptr<KWLTag>& model() const { return model_; }
  void setModel(std::shared_ptr<KWLTag> model) { model_ = std::move(model); }

 private:
  std::shared_ptr<KWLTag> model_;
};

class KWLLiveTagCell : public ui::CollectionViewCell {
 public:
  using Action = std::function<void(const std::shared_ptr<KWLTag>&)>;
  explicit KWLLiveTagCell(std::string reuseIdentifier = "liveHotTagCellID");

  void updateWithArray(std::vector<std::shared_ptr<KWLTag>> labels, Action action);
  // Runs the action with the button's label.
  void labelButtonAction(const KWLLiveTagButton& button);
  // 44 for a row of two, 49 more for each further row; 0.0001 without labels.
  static double cellHeightWithArray(const std::vector<std::shared_ptr<KWLTag>>& labels);

  const std::vector<std::shared_ptr<KWLLiveTagButton>>& buttons() const { return buttons_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> containerView_;
  std::vector<std::shared_ptr<KWLTag>> modelArray_;
  Action action_;
  std::vector<std::shared_ptr<KWLLiveTagButton>> buttons_;
};
