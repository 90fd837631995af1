#pragma once
// One row of the calling-code picker: the country on the left, its code on the right and a
// hairline above (hidden on a section's first row). The content turns the highlighted
// cell colour while touched. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"

namespace ui {
class Label;
}

class KWLCountryCodeCell : public ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CountryCodeCell";

  explicit KWLCountryCodeCell(const std::string& reuseIdentifier = kReuseIdentifier);

  // Fills the row from a record {"country", "code"}; the line hides on row 0.
  void setupCountryCodeCell(const foundation::Value& record, ui::IndexPath indexPath);

  ui::Label& countryLabel() { return *countryLabel_; }
  ui::Label& codeLabel() { return *codeLabel_; }
  ui::View& lineView() { return *lineView_; }

  void setHighlighted(bool highlighted, bool animated = false) override;
  void prepareForReuse() override;

 private:
  std::shared_ptr<ui::Label> countryLabel_, codeLabel_;
  std::shared_ptr<ui::View> lineView_;
};
