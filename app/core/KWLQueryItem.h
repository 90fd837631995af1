#pragma once
// One name and value of a URL query.
#include <string>

struct KWLQueryItem {
  std::string key;
  std::string value;
  bool operator==(const KWLQueryItem&) const = default;
};
