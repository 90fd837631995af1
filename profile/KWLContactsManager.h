#pragma once
// Reads the address book (the folder of vCard files the configuration's "contacts" section
// names under "folder", by default $XDG_DATA_HOME/kwl/contacts/) and sends the contacts'
// numbers to the server so that it can find friends among its users. Each number is placed
// with the phone-number parser in the device's region; numbers it cannot place are left
// out. An upload is sent at most once in 259,200 seconds (three days: the time of the last
// one is kept under "kContactsDataKey"), and only with the user's address-book permission;
// asking for it sends nothing in that run.
//
// Threads: uploadContacts() may be called from any thread and does its work on a
// background queue; contactsArray() hands out the last finished read (an immutable
// snapshot, swapped whole).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "profile/contacts/KWLAddressModel.h"

namespace services {
struct AddressBookPerson;
}

inline constexpr const char* kContactsDataKey = "kContactsDataKey";

// How the address book sorts people: by first or by last name.
enum class KWLContactsSortOrdering : unsigned char { Unknown = 0, ByFirstName, ByLastName };

class KWLContactsManager {
 public:
  static constexpr std::int64_t kUploadIntervalSeconds = 259200;
  using Contacts = std::vector<KWLAddressModel>;

  static KWLContactsManager& sharedInstance();

  // Asks for the permission when it is not determined (a grant reads on a background
  // queue); reads at once when granted.
  void loadContacts();
  // Reads the whole address book now and replaces the contacts.
  void obtainContacts();
  static KWLAddressModel formatContactRecord(const services::AddressBookPerson& person);
  // The contact's upload record {"calling_code", "line_number", "contact_name"}, or null
  // when its number cannot be placed.
  static foundation::Value phoneNumberDictionaryWith(const KWLAddressModel& contact);
  // Reads, then sends when due (see above). `done` (optional) runs on the main queue with
  // whether a request was sent.
  void uploadContacts(std::function<void(bool sent)> done = {});
  // True, stamping the time, when no upload happened in the last three days.
  static bool isUpload();

  std::shared_ptr<const Contacts> contactsArray() const;
  // The folder read; tests and the configuration set it.
  std::string folder() const;
  void setFolder(std::string folder);
  // The address book's sort ordering: the configuration's "contacts" section names it under
  // "sort_ordering" ("first_name" or "last_name"); by last name when it names none. Tests
  // set it.
  KWLContactsSortOrdering sortOrdering() const;
  void setSortOrdering(KWLContactsSortOrdering ordering);
  // The region numbers without a country prefix are read in ("CN"); the device's region by
  // default.
  static std::string defaultRegion();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Contacts> contacts_;
  std::optional<std::string> folder_;
  KWLContactsSortOrdering sortOrdering_ = KWLContactsSortOrdering::Unknown;
};
