#pragma once
// The base of most screens: portrait only, and every appearance reported to the analytics
// client as a page view named by the screen's class ("KWLWatchViewController").
// Main thread only.
#include <string>
#include <typeinfo>

#include "platform/ui/ViewController.h"

class KWLBaseViewController : public ui::ViewController {
 public:
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return false; }
  virtual bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const { return false; }

  // The page name of the analytics events: the class name of the concrete screen.
  std::string pageName() const;
};

// The readable name of a type (the dynamic type of an object when given typeid(*object)).
std::string kwl_className(const std::type_info& type);
