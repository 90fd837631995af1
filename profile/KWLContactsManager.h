#pragma once
// Uploads the address book's contacts so that the server can suggest friends. This build
// reads the contacts from a source the application installs (none by default: an empty
// address book uploads nothing). Main queue; the reading runs on the global queue.
#include <functional>

#include "platform/foundation/Value.h"

class KWLContactsManager {
 public:
  static KWLContactsManager& sharedInstance();

  // Reads the address book and, when it holds contacts, posts them; results are ignored.
  void uploadContacts();
  // A list of contact dictionaries ({"name", "phone_numbers"}).
  void setContactsSource(std::function<foundation::Value()> source) { source_ = std::move(source); }

 private:
  std::function<foundation::Value()> source_;
};
