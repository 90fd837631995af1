/*
 * Picks each sort key by trying three name fields in order, skipping empty ones.
 */
#include "profile/contacts/KWLAddressModel.h"

namespace {
const std::optional<std::string>& firstOf(const std::optional<std::string>& a, const std::optional<std::string>& b,
                                          const std::optional<std::string>& c) {
  // Static because the function returns a reference, which must stay valid after the call when all
  // three fields are missing or empty.
  static const std::optional<std::string> none;
  if (a && !a->empty()) return a;
  if (b && !b->empty()) return b;
  if (c && !c->empty()) return c;
  return none;
}
}  // namespace

std::optional<std::string> KWLAddressModel::sorterFirstName() const { return firstOf(firstName, lastName, name); }
std::optional<std::string> KWLAddressModel::sorterLastName() const { return firstOf(lastName, firstName, name); }
