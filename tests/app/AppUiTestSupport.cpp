/*
 * Adds a clean user interface and a recording analytics client to the app fixture, all of it
 * shared state that is set up after the base fixture and taken down before it.
 */
#include "tests/app/AppUiTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBarNotice.h"

namespace kwltest {

void AppUiTest::SetUp() {
  AppTest::SetUp();
  ui::Application::shared().reset();
  ui::Screen::main().reset();
  ui::Device::current().reset();
  ui::StatusBarNotice::shared().reset();
  analytics = std::make_shared<services::FakeAnalyticsClient>();
  services::AnalyticsClient::setShared(analytics);
  window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
}

void AppUiTest::TearDown() {
  // The window goes first, while the application it belongs to has not been reset yet.
  window.reset();
  services::AnalyticsClient::resetShared();
  ui::StatusBarNotice::shared().reset();
  ui::Application::shared().reset();
  ui::Device::current().reset();
  AppTest::TearDown();
}

}  // namespace kwltest
