#pragma once
// One credential type the real-name form offers: the code sent to the server and the text
// shown. Main queue.
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLCredentialType : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, credentialType, setCredentialType)                // "type"
  KWL_PROPERTY(std::optional<std::string>, credentialDescription, setCredentialDescription)  // "type_description"
};
