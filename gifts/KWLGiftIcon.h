#pragma once
// A gift's picture in an image view: a web address goes through the image service's size
// transform (mode 3) and loads with "gift_holder" showing meanwhile; a plain name (our own
// catalogue's) is a picture of the application. Anything else shows "gift_holder".
// Main queue only.
class KWLGift;
namespace ui {
class ImageView;
}

void kwl_setGiftIcon(ui::ImageView& view, const KWLGift* gift, int pixelSide);
