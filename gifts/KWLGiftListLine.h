#pragma once
// The comment record of a gift shown on a gift line, for the room's comment list: the
// body "<full description> x<count>", type "sponsor_broadcast_clicent", the sender and the
// gift's catalogue fields in "extra". Any thread.
#include "platform/foundation/Value.h"

class KWLGiftComboTask;

foundation::Value kwl_giftListLineRecord(const KWLGiftComboTask& task);
