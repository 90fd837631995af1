/*
 * Stores the reuse identifier and gives the view a clear background until a subclass changes it.
 */
#include "platform/ui/CollectionReusableView.h"

namespace ui {

CollectionReusableView::CollectionReusableView(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::clearColor());
}

CollectionReusableView::~CollectionReusableView() = default;

}  // namespace ui
