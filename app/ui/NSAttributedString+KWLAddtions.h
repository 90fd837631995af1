#pragma once
// Inline images in texts (user display texts, comments, gifts, live cards). Main thread only
// for named images; any thread otherwise.
#include <memory>
#include <string_view>

#include "platform/ui/AttributedString.h"

namespace ui {
class Image;
}

// A text attachment: with an image, that image and the bounds; with null, an empty one.
ui::TextAttachment kwl_attachmentWithImage(std::shared_ptr<const ui::Image> image, const ui::Rect& bounds);
// One attachment character holding the image with the bounds.
ui::AttributedString kwl_attachmentAttributedStringWithImage(std::shared_ptr<const ui::Image> image,
                                                            const ui::Rect& bounds);
ui::AttributedString kwl_attachmentAttributedStringWithImageNamed(std::string_view name, const ui::Rect& bounds);
