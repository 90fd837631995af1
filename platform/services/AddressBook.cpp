#include "platform/services/AddressBook.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/services/VCardReader.h"

namespace services {

namespace {
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;
constexpr const char* kLog = "AddressBook";

std::optional<std::string> nonEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}
}  // namespace

AddressBook::AddressBook(std::string folder) : folder_(std::move(folder)) {}

std::string AddressBook::defaultFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/kwl/contacts";
}

PermissionStatus AddressBook::authorizationStatus() {
  auto center = PermissionCenter::shared();
  return center ? center->status(PermissionKind::AddressBook) : PermissionStatus::NotDetermined;
}

void AddressBook::requestAccess(std::function<void(bool granted)> completion) {
  auto center = PermissionCenter::shared();
  if (!center) {
    if (completion) completion(false);
    return;
  }
  center->requestAccess(PermissionKind::AddressBook, [completion](PermissionStatus status) {
    if (completion) completion(isGrantedStatus(status));
  });
}

std::vector<AddressBookPerson> AddressBook::copyArrayOfAllPeople() const {
  namespace fs = std::filesystem;
  std::vector<AddressBookPerson> people;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return people;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".vcf" && entry.is_regular_file(ec)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::int64_t nextID = 1;
  for (const auto& file : files) {
    if (fs::file_size(file, ec) > kMaxFileBytes || ec) {
      foundation::logWarning(kLog, "skipped a contacts file over 4 MiB or unreadable: " + file.filename().string());
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (auto& card : VCardReader::parse(text.str())) {
      AddressBookPerson person;
      person.recordID = nextID++;
      person.firstName = nonEmpty(card.givenName);
      person.lastName = nonEmpty(card.familyName);
      if (!card.formattedName.empty()) {
        person.compositeName = card.formattedName;
      } else if (!card.givenName.empty() || !card.familyName.empty()) {
        person.compositeName = card.givenName.empty()    ? card.familyName
                               : card.familyName.empty() ? card.givenName
                                                         : card.givenName + " " + card.familyName;
      }
      person.phones = std::move(card.phones);
      person.emails = std::move(card.emails);
      people.push_back(std::move(person));
    }
  }
  return people;
}

}  // namespace services
