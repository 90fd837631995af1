#include "app/ui/UIBarButtonItem+KWLAdditions.h"

#include <cstdlib>

#include "platform/ui/BarButtonItem.h"

std::shared_ptr<ui::BarButtonItem> kwl_negativeSpacerWithWidth(long width) {
  return ui::BarButtonItem::fixedSpace(-static_cast<double>(std::labs(width)));
}
