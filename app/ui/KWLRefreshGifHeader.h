#pragma once
// The app's animated pull-to-refresh header: each state's image list plays through once per
// state change and stops, except that entering refreshing keeps the repeat count it had.
// Main thread only.
#include "platform/ui/RefreshGifHeader.h"

class KWLRefreshGifHeader : public ui::RefreshGifHeader {
 public:
  KWLRefreshGifHeader();
  void setState(ui::RefreshState state) override;
};
