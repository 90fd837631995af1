/*
 * Maps the reply keys "url" and "logo_media" onto the link's fields, through one table built on
 * first use and then shared.
 */
#include "profile/models/KWLUserExternalLink.h"

#include "app/modelbase/KWLModelTable.h"
#include "app/models/KWLMedia.h"

const KWLModelTable& KWLUserExternalLink::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLUserExternalLink::url_>("url")
        .map<&KWLUserExternalLink::logo_media_>("logo_media");
    return t;
  }();
  return table;
}
