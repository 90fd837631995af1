#include "models/settings/KWLSettings.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLSettings::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLSettings::noDisturbAtNight_>("noDisturbAtNight", "enable_no_disturb_at_night")
        .map<&KWLSettings::lastUnreadMessageCreatedOn_>("lastUnreadMessageCreatedOn", "last_unread_message_created_on")
        .map<&KWLSettings::preferredLanguage_>("preferredLanguage", "preferred_language")
        .map<&KWLSettings::preferredRecordingResolution_>("preferredRecordingResolution", "preferred_recording_resolution");
    return t;
  }();
  return table;
}
