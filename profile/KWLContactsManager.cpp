/*
 * Turns the address book into upload records and limits how often they go out. An upload runs on
 * the global queue: permission check, read, snapshot, interval check, conversion of each number,
 * then the request from the main queue. obtainContacts builds a new list without the lock and
 * swaps it in under it, so a reader holding the old snapshot is undisturbed. The mutex guards the
 * list, the folder and the sort ordering; the upload time lives in the user defaults.
 */
#include "profile/KWLContactsManager.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLPinyinInitial.h"
#include "network/KWLNetworkingManager+User.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AddressBook.h"
#include "platform/services/PhoneNumberParser.h"
#include "platform/ui/Device.h"

namespace {

constexpr const char* kLog = "KWLContactsManager";

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// The first character of UTF-8 text as one UTF-16 unit (0 outside the BMP or when broken).
char16_t firstUnit(const std::string& text) {
  if (text.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (b(0) < 0x80) return b(0);
  if ((b(0) & 0xE0) == 0xC0 && text.size() >= 2) return static_cast<char16_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F));
  if ((b(0) & 0xF0) == 0xE0 && text.size() >= 3) {
    // For 王 the bytes E7 8E 8B give 0x7000 | 0x380 | 0x0B = 0x738B.
    return static_cast<char16_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
  }
  return 0;
}

// Strips the usual separators, so "(02) 12-34" becomes "021234"; a leading + stays for the parser.
std::string cleaned(std::string tel) {
  tel.erase(std::remove_if(tel.begin(), tel.end(), [](char c) { return c == '-' || c == ' ' || c == '(' || c == ')'; }),
            tel.end());
  return tel;
}

}  // namespace

KWLContactsManager& KWLContactsManager::sharedInstance() {
  // Allocated and not deleted, because queued work holds a plain this that must stay valid while
  // the process runs.
  static KWLContactsManager* manager = new KWLContactsManager();
  return *manager;
}

std::string KWLContactsManager::folder() const {
  std::lock_guard lock(mutex_);
  // A folder set by setFolder wins, then a non-empty configured one, then the address book's
  // default.
  if (folder_) return *folder_;
  if (auto section = KWLConfigurationFile::shared().section("contacts")) {
    if (auto folder = foundation::textAt(*section, "folder"); folder && !folder->empty()) return *folder;
  }
  return services::AddressBook::defaultFolder();
}

void KWLContactsManager::setFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}

KWLContactsSortOrdering KWLContactsManager::sortOrdering() const {
  {
    std::lock_guard lock(mutex_);
    // Unknown means that nothing was set. The lock is released before the configuration is read,
    // and a configured value other than "first_name" ends in ByLastName.
    if (sortOrdering_ != KWLContactsSortOrdering::Unknown) return sortOrdering_;
  }
  if (auto section = KWLConfigurationFile::shared().section("contacts")) {
    if (foundation::textAt(*section, "sort_ordering") == std::optional<std::string>("first_name")) {
      return KWLContactsSortOrdering::ByFirstName;
    }
  }
  return KWLContactsSortOrdering::ByLastName;
}

void KWLContactsManager::setSortOrdering(KWLContactsSortOrdering ordering) {
  std::lock_guard lock(mutex_);
  sortOrdering_ = ordering;
}

std::string KWLContactsManager::defaultRegion() {
  const std::string region = ui::Device::current().regionCode();
  return region.empty() ? "CN" : region;
}

std::shared_ptr<const KWLContactsManager::Contacts> KWLContactsManager::contactsArray() const {
  std::lock_guard lock(mutex_);
  return contacts_;
}

KWLAddressModel KWLContactsManager::formatContactRecord(const services::AddressBookPerson& person) {
  KWLAddressModel model;
  model.name = person.compositeName;
  if (!model.name && person.lastName) model.name = person.firstName.value_or("") + " " + *person.lastName;
  model.recordID = person.recordID;
  model.lastName = person.lastName;
  model.firstName = person.firstName;
  if (person.lastName && !person.lastName->empty()) {
    // The last name moves into firstName, and for a non-ASCII one lastName keeps just its pinyin
    // initial, or an empty string when none is found. An ASCII last name stays in both fields.
    model.firstName = person.lastName;
    if (!isAscii(*person.lastName)) {
      const char16_t unit = firstUnit(*person.lastName);
      const char initial = unit ? KWLPinyinInitial(unit) : 0;
      model.lastName = initial ? std::string(1, initial) : std::string();
    }
  }
  return model;
}

void KWLContactsManager::obtainContacts() {
  services::AddressBook book(folder());
  auto result = std::make_shared<Contacts>();
  for (const auto& person : book.copyArrayOfAllPeople()) {
    KWLAddressModel model = formatContactRecord(person);
    // Each pass overwrites the one before, so the last phone and mail listed are the ones kept.
    for (const auto& phone : person.phones) model.tel = cleaned(phone);
    for (const auto& mail : person.emails) model.email = mail;
    // A contact without a number is dropped; one without a name takes its number as the name.
    if (!model.tel || model.tel->empty()) continue;
    if (!model.name || model.name->empty()) model.name = model.tel;
    result->push_back(std::move(model));
  }
  std::lock_guard lock(mutex_);
  contacts_ = std::move(result);
}

void KWLContactsManager::loadContacts() {
  switch (services::AddressBook::authorizationStatus()) {
    case services::PermissionStatus::NotDetermined:
      services::AddressBook::requestAccess([this](bool granted) {
        if (granted) foundation::globalQueue().async([this] { obtainContacts(); });
      });
      break;
    case services::PermissionStatus::Authorized:
    case services::PermissionStatus::AuthorizedWhenInUse:
      obtainContacts();
      break;
    default:
      break;
  }
}

foundation::Value KWLContactsManager::phoneNumberDictionaryWith(const KWLAddressModel& contact) {
  if (!contact.tel) return nullptr;
  const auto placed = services::PhoneNumberParser::place(*contact.tel, defaultRegion());
  if (!placed) return nullptr;
  return foundation::Value{{"calling_code", std::to_string(placed->callingCode)},
                           {"line_number", std::to_string(placed->nationalNumber)},
                           {"contact_name", contact.name ? foundation::Value(*contact.name) : foundation::Value(nullptr)}};
}

bool KWLContactsManager::isUpload() {
  auto& defaults = foundation::UserDefaults::standard();
  const double now = foundation::toUnixSeconds(foundation::Clock::current().wallNow());
  if (defaults.hasKey(kContactsDataKey)) {
    // Rounded down to whole seconds: 259,199.9 s still refuses, 259,200 s lets the upload through
    // and restarts the interval.
    const auto elapsed = static_cast<std::int64_t>(std::floor(now - defaults.real(kContactsDataKey)));
    if (elapsed < kUploadIntervalSeconds) return false;
  }
  defaults.setReal(kContactsDataKey, now);
  return true;
}

void KWLContactsManager::uploadContacts(std::function<void(bool sent)> done) {
  const auto finish = [done](bool sent) {
    if (done) foundation::mainQueue().async([done, sent] { done(sent); });
  };
  foundation::globalQueue().async([this, finish] {
    // Taken before loadContacts, which may ask for the permission: a grant given during this run
    // then does not count.
    const bool granted = services::isGrantedStatus(services::AddressBook::authorizationStatus());
    loadContacts();
    auto contacts = contactsArray();
    // isUpload stands last because it stamps the time; run earlier, an empty or refused read would
    // use up the interval.
    if (!granted || !contacts || contacts->empty() || !isUpload()) return finish(false);
    foundation::Value records = foundation::Value::array();
    for (const auto& contact : *contacts) {
      auto record = phoneNumberDictionaryWith(contact);
      if (!record.is_null()) records.push_back(std::move(record));
    }
    if (records.empty()) return finish(false);
    foundation::logInfo(kLog, "uploading " + std::to_string(records.size()) + " contact numbers");
    foundation::mainQueue().async([records = std::move(records), finish] {
      // Success and failure both end in finish(true), as done tells that a request went out, not
      // that the server accepted it.
      KWLNetworkingManagerUser::uploadContactsWithDictionaryArray(records).subscribe(
          [finish](bool) { finish(true); }, [finish](const rx::Error&) { finish(true); });
    });
  });
}
