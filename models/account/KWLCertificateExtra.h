#pragma once
// The credential types the server offers for the real-name form, in its order. Main queue.
#include <memory>
#include <optional>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLCredentialType;

class KWLCertificateExtra : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // "credential_types"; absent when the reply has none.
  KWL_PROPERTY(std::optional<std::vector<std::shared_ptr<KWLCredentialType>>>, credentialTypes, setCredentialTypes)
};
