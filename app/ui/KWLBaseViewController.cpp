/*
 * Brackets each appearance of a screen with a begin and an end page event under the same name, and
 * reports nothing when there is no analytics client.
 */
#include "app/ui/KWLBaseViewController.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/services/AnalyticsClient.h"

std::string kwl_className(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free. If it fails, the raw type
  // name is returned.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// On a polymorphic object typeid gives the most derived class, so subclasses need no override.
std::string KWLBaseViewController::pageName() const { return kwl_className(typeid(*this)); }

void KWLBaseViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (auto analytics = services::AnalyticsClient::shared()) analytics->beginLogPageView(pageName());
}

void KWLBaseViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (auto analytics = services::AnalyticsClient::shared()) analytics->endLogPageView(pageName());
}

ui::InterfaceOrientationMask KWLBaseViewController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientations::Portrait;
}
