#pragma once
// An item of a collection view: a content view for the cell's own subviews, an optional
// background view and a selected background view shown while selected or highlighted, and
// the selected and highlighted states the collection view sets. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/CollectionReusableView.h"

namespace ui {

class CollectionViewCell : public CollectionReusableView {
 public:
  explicit CollectionViewCell(std::string reuseIdentifier = {});
  ~CollectionViewCell() override;

  View& contentView() { return *content_; }
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v);

  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);

  // Clears the selected and highlighted states: call the base.
  void prepareForReuse() override;
  void layoutSubviews() override;

 private:
  void updateBackgrounds();
  std::shared_ptr<View> content_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace ui
