/*
 * Maps an image's identifier, pixel size, content type and address from the server's dictionary;
 * one table, built on first use, serves all instances.
 */
#include "models/app/KWLMedia.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLMedia::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLMedia::mediaID_>("mediaID", "id")
        .map<&KWLMedia::imageHeight_>("imageHeight", "image_height")
        .map<&KWLMedia::imageWidth_>("imageWidth", "image_width")
        .map<&KWLMedia::mimeType_>("mimeType", "mime_type")
        .map<&KWLMedia::imageURL_>("imageURL", "url");
    return t;
  }();
  return table;
}
