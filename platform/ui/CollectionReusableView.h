#pragma once
// A view a collection view recycles by reuse identifier: the base of its cells and of its
// section headers and footers (supplementary views). prepareForReuse runs when a recycled
// view is dequeued for another place. Main thread only.
#include <string>

#include "platform/ui/View.h"

namespace ui {

class CollectionReusableView : public View {
 public:
  explicit CollectionReusableView(std::string reuseIdentifier = {});
  ~CollectionReusableView() override;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Runs when the view is dequeued again: call the base.
  virtual void prepareForReuse() {}

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
  std::string elementKind_;  // set when dequeued as a supplementary view
  bool everDisplayed_ = false;
};

}  // namespace ui
