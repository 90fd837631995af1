#include "app/ui/NSAttributedString+KWLAddtions.h"

#include "platform/ui/Image.h"

ui::TextAttachment kwl_attachmentWithImage(std::shared_ptr<const ui::Image> image, const ui::Rect& bounds) {
  ui::TextAttachment attachment;
  if (image) {
    attachment.image = std::move(image);
    attachment.bounds = bounds;
  }
  return attachment;
}

ui::AttributedString kwl_attachmentAttributedStringWithImage(std::shared_ptr<const ui::Image> image,
                                                            const ui::Rect& bounds) {
  return ui::AttributedString::attachment(kwl_attachmentWithImage(std::move(image), bounds));
}

ui::AttributedString kwl_attachmentAttributedStringWithImageNamed(std::string_view name, const ui::Rect& bounds) {
  return kwl_attachmentAttributedStringWithImage(ui::Image::named(name), bounds);
}
