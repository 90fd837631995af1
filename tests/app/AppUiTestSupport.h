#pragma once
// The app tests' fixture for screens and views: everything AppTest gives, a fresh
// application, screen and device, a visible 375 x 667 key window, and a recording
// analytics client as the shared one. Main thread.
#include <memory>

#include "platform/services/FakeAnalyticsClient.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"

namespace kwltest {

class AppUiTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<services::FakeAnalyticsClient> analytics;
};

}  // namespace kwltest
