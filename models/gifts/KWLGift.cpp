/*
 * Pairs a gift's fields with the server's keys in one table, built on first use and shared by all
 * gifts.
 */
#include "models/gifts/KWLGift.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLGift::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // Entries point at the optional fields and not at the accessors: giftMaxCombo() and
    // isInvalid() replace an absent value with 0 and false, while the fields still record that
    // nothing was sent. The flag's property name is "isInvalid" although its field is invalid_.
    t.map<&KWLGift::giftID_>("giftID", "id")
        .map<&KWLGift::giftValueCount_>("giftValueCount", "n_bars")
        .map<&KWLGift::giftShortDescription_>("giftShortDescription", "short_description")
        .map<&KWLGift::giftDescription_>("giftDescription", "description")
        .map<&KWLGift::giftIconURL_>("giftIconURL", "url")
        .map<&KWLGift::giftSound_>("giftSound", "sound")
        .map<&KWLGift::giftAnimationName_>("giftAnimationName", "animation_code")
        .map<&KWLGift::giftFullDescription_>("giftFullDescription", "full_description")
        .map<&KWLGift::giftAnimationDuration_>("giftAnimationDuration", "animation_duration")
        .map<&KWLGift::giftMaxCombo_>("giftMaxCombo", "n_max")
        .map<&KWLGift::type_>("type", "type")
        .map<&KWLGift::invalid_>("isInvalid", "is_invalid")
        .map<&KWLGift::giftStayDuration_>("giftStayDuration", "post_animation_duration");
    return t;
  }();
  return table;
}
