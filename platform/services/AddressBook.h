#pragma once
// The phone's address book on a desktop: a folder of vCard files (*.vcf, read in name
// order, several cards per file allowed). Each person gets a record identifier from its
// place in the folder (1, 2, ...), a composite name (the card's FN, else given and family
// names joined by a blank), and its phone and e-mail values in the card's order. Access
// follows the permission centre's address-book status. Any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/PermissionCenter.h"

namespace services {

struct AddressBookPerson {
  std::int64_t recordID = 0;
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> compositeName;
  std::vector<std::string> phones;
  std::vector<std::string> emails;
};

class AddressBook {
 public:
  explicit AddressBook(std::string folder);

  // $XDG_DATA_HOME/kwl/contacts (else ~/.local/share/kwl/contacts).
  static std::string defaultFolder();
  const std::string& folder() const { return folder_; }

  static PermissionStatus authorizationStatus();
  // Asks when not determined; `completion` runs on the main queue with the grant.
  static void requestAccess(std::function<void(bool granted)> completion);

  // Every person of the folder; empty when it is missing or unreadable. Files larger than
  // 4 MiB are skipped.
  std::vector<AddressBookPerson> copyArrayOfAllPeople() const;

 private:
  std::string folder_;
};

}  // namespace services
