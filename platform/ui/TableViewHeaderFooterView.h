#pragma once
// A section header or footer of a table: a content view and a text label, reusable by
// identifier. The table makes one for sections that give only a title. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Label;

class TableViewHeaderFooterView : public View {
 public:
  explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
  ~TableViewHeaderFooterView() override;

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  View& contentView() { return *content_; }
  Label& textLabel();
  virtual void prepareForReuse() {}
  void layoutSubviews() override;

 private:
  std::string reuseIdentifier_;
  std::shared_ptr<View> content_;
  std::shared_ptr<Label> label_;
};

}  // namespace ui
