/*
 * Narrows the text area: a field 255 wide leaves 235.
 */
#include "chat/KWLChatVCTextField.h"

ui::Rect KWLChatVCTextField::textRectForBounds(const ui::Rect& bounds) const {
  return {bounds.x() + 10, bounds.y(), bounds.width() - 20, bounds.height()};
}
