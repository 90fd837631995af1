#pragma once
// A fixture for toolkit tests: the manual clock, a fresh application and screen, and a
// visible key window of 375 x 667 points.
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace uitest {

class UiTest : public kwltest::FoundationTest {
 protected:
  void SetUp() override {
    ui::Application::shared().reset();
    ui::Screen::main().reset();
    ui::Device::current().reset();
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window.reset();
    ui::Application::shared().reset();
  }
  std::shared_ptr<ui::Window> window;
};

}  // namespace uitest
