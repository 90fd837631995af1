/*
 * Maps the two parts of a phone number to their server keys, in one table shared by all instances.
 */
#include "models/account/KWLPhoneNumber.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLPhoneNumber::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLPhoneNumber::callingCode_>("callingCode", "calling_code")
        .map<&KWLPhoneNumber::lineNumber_>("lineNumber", "line_number");
    return t;
  }();
  return table;
}
