/*
 * Picks a remote picture, one of the application's own or the placeholder by the form of the
 * gift's address.
 */
#include "gifts/KWLGiftIcon.h"

#include <algorithm>
#include <cctype>

#include "app/core/KWLUtility.h"
#include "models/gifts/KWLGift.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

namespace {

constexpr const char* kPlaceholder = "gift_holder";
constexpr int kServiceMode = 3;

// Letters, digits and "_" only: a name never reaches outside the picture folder.
bool isPlainName(const std::string& text) {
  // The unsigned char parameter matters, since std::isalnum is undefined for negative values.
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

void kwl_setGiftIcon(ui::ImageView& view, const KWLGift* gift, int pixelSide) {
  const auto placeholder = ui::Image::named(kPlaceholder);
  const std::string address = gift ? gift->giftIconURL().value_or("") : std::string();
  // If no service address can be made, control falls through; the ":" then fails isPlainName, so
  // the placeholder is set.
  if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) {
    if (auto url = KWLUtility::imageURL(address, kServiceMode, pixelSide, pixelSide)) {
      view.setImageWithURL(*url, placeholder);
      return;
    }
  }
  auto own = isPlainName(address) ? ui::Image::namedIfExists(address) : nullptr;
  view.setImage(own ? own : placeholder);
}
