#pragma once
// The update information among the server's key-value settings ("update_info"),
// kept by the preferences store between launches as an archive of its property names.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLUpdateInfo : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // The page that the update prompt opens.
  KWL_PROPERTY(std::optional<std::string>, downloadURL, setDownloadURL)
  KWL_PROPERTY(std::optional<bool>, isNewVersionAvailable, setIsNewVersionAvailable)
  KWL_PROPERTY(std::optional<std::string>, latestVersion, setLatestVersion)
  // The update prompt's title.
  KWL_PROPERTY(std::optional<std::string>, updateNote, setUpdateNote)

  // The archive: every property that holds a value under its own property name.
  foundation::Value encodeWithCoder() const;
  // A record read back from an archive; nullptr for anything but a dictionary.
  static std::shared_ptr<KWLUpdateInfo> initWithCoder(const foundation::Value& archive);
};
