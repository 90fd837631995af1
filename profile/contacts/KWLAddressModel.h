#pragma once
// One address-book contact as the app holds it: display name, record identifier, the last
// phone number (cleaned of "-", " ", "(" and ")") and e-mail address, and two sort keys
// from the surname (a Chinese surname's key is its pinyin initial). A value; any thread.
#include <cstdint>
#include <optional>
#include <string>

class KWLAddressModel {
 public:
  std::int64_t sectionNumber = 0;
  std::int64_t recordID = 0;
  bool rowSelected = false;
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> tel;
  std::optional<std::string> lastName;
  std::optional<std::string> firstName;
  std::optional<std::string> pinyinName;

  // firstName, else lastName, else name (the first that is neither missing nor empty).
  std::optional<std::string> sorterFirstName() const;
  // lastName, else firstName, else name.
  std::optional<std::string> sorterLastName() const;
};
