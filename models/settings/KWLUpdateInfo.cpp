#include "models/settings/KWLUpdateInfo.h"

#include "models/base/KWLModelTable.h"


const KWLModelTable& KWLUpdateInfo::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.url<&KWLUpdateInfo::downloadURL_>("downloadURL", "download_url")
        .map<&KWLUpdateInfo::isNewVersionAvailable_>("isNewVersionAvailable", "is_new_version_available")
        .map<&KWLUpdateInfo::latestVersion_>("latestVersion", "latest_version")
        .map<&KWLUpdateInfo::updateNote_>("updateNote", "update_note");
    return t;
  }();
  return table;
}

std::shared_ptr<KWLUpdateInfo> KWLUpdateInfo::initWithCoder(const foundation::Value& archive) {
  if (!archive.is_object()) return nullptr;
  auto info = std::make_shared<KWLUpdateInfo>();
  info->setArchivedValues(archive);
  return info;
}

foundation::Value KWLUpdateInfo::encodeWithCoder() const { return archivedValues(); }
