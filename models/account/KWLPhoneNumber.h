#pragma once
// A phone number as the server sends it: the calling code (digits without "+")
// and the line number. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLPhoneNumber : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, callingCode, setCallingCode)
  KWL_PROPERTY(std::optional<std::string>, lineNumber, setLineNumber)
};
