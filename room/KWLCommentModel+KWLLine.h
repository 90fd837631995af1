#pragma once
// Builds and measures the styled line of a room comment (its level badge, name and body
// in the room's colours), and makes the local record of the current user's own comment.
// Main queue only (text layout and the shared badge view).
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"

class KWLCommentModel;

// The colour of "#RRGGBB" (either letter case); white for a text of any other length. A
// pair that is not hexadecimal reads 0.
ui::Color kwl_commentColor(std::string_view text);

// A new styled line, or nullptr for types 1, 5, 7 and 10 and for lines that lack the sender
// name or body they need. A system line's link is stored in the model.
std::shared_ptr<ui::AttributedString> kwl_chatAttributedString(KWLCommentModel& comment);

// Builds the line, measures it within the comment width and stores the line and its height
// plus the line spacing (6 for a line that renders nothing).
void kwl_calculateHeight(KWLCommentModel& comment);

// The current user's own comment in the server's comment format ("text" or "charge").
std::shared_ptr<KWLCommentModel> kwl_localComment(const std::string& text, const std::string& type);
