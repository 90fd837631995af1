/*
 * Pairs a personal link's address and logo with their keys, using the one-argument form because
 * fields and keys share their names.
 */
#include "models/profile/KWLUserExternalLink.h"

#include "models/app/KWLMedia.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLUserExternalLink::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLUserExternalLink::url_>("url")
        .map<&KWLUserExternalLink::logo_media_>("logo_media");
    return t;
  }();
  return table;
}
