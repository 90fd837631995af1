#pragma once
// A title-and-value row that the wallet screen hands to its pages. A value; main queue.
#include <optional>
#include <string>
#include <vector>

struct KWLDefaultCellModel {
  std::string title;
  std::optional<std::string> subTitle;
};
using KWLDefaultCellSections = std::vector<std::vector<KWLDefaultCellModel>>;
