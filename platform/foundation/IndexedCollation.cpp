/*
 * Places names in index sections, orders them and matches prefixes with ICU objects that are built
 * once and shared. Each text operation takes the same lock before using them, so calls from
 * several threads run one at a time. When an ICU object could not be created, its pointer stays
 * null and the operation falls back to a simpler rule.
 */
#include "platform/foundation/IndexedCollation.h"

#include <unicode/coll.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace foundation {

namespace {

struct Tools {
  std::unique_ptr<icu::Transliterator> toLatin;
  std::unique_ptr<icu::Collator> sorting;
  std::unique_ptr<icu::Collator> primary;
};

// ICU's collators and transliterators are not safe to share between threads while in use.
std::mutex& lock() {
  static std::mutex m;
  return m;
}

Tools& tools() {
  static Tools* made = [] {
    auto* t = new Tools();
    UErrorCode status = U_ZERO_ERROR;
    // The steps run in order: other scripts become Latin, accents are then dropped, and
    // upper-casing comes last so that the caller need only test for A to Z.
    t->toLatin.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII; Upper", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t->toLatin.reset();
    status = U_ZERO_ERROR;
    t->sorting.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) t->sorting.reset();
    status = U_ZERO_ERROR;
    t->primary.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
      t->primary.reset();
    } else {
      // Primary strength compares base letters alone, so "é" equals "E"; the sorting collator
      // keeps its default strength and still tells them apart.
      t->primary->setStrength(icu::Collator::PRIMARY);
    }
    return t;
  }();
  return *made;
}

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

const std::vector<std::string>& IndexedCollation::sectionTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t;
    for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(1, c);
    t.emplace_back("#");
    return t;
  }();
  return titles;
}

std::size_t IndexedCollation::sectionForString(std::string_view name) {
  // Index 26, the "#" that follows the 26 letters.
  const std::size_t other = sectionTitles().size() - 1;
  if (name.empty()) return other;
  std::lock_guard guard(lock());
  icu::UnicodeString text = unicode(name);
  // The first character (a surrogate pair stays whole) is enough to place the name.
  text.truncate(text.moveIndex32(0, 1));
  // One character may become several letters, of which the loop uses the first: 王 becomes "WANG"
  // and gives 'W' - 'A' = 22. Without the transliterator only a plain capital A to Z finds its
  // letter.
  if (auto& latin = tools().toLatin) latin->transliterate(text);
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    if (c >= u'A' && c <= u'Z') return static_cast<std::size_t>(c - u'A');
    if (c != u' ') break;
  }
  return other;
}

int IndexedCollation::compare(std::string_view a, std::string_view b) {
  std::lock_guard guard(lock());
  if (auto& collator = tools().sorting) {
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator->compare(unicode(a), unicode(b), status);
    if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
  }
  // Byte order stands in when the collator is missing or reports an error.
  return a < b ? -1 : a > b ? 1 : 0;
}

bool IndexedCollation::hasPrefix(std::string_view name, std::string_view prefix) {
  if (prefix.empty()) return false;
  const icu::UnicodeString whole = unicode(name), wanted = unicode(prefix);
  // Lengths count UTF-16 units, so an accent stored as a separate combining mark counts as a unit
  // of its own.
  if (whole.length() < wanted.length()) return false;
  const icu::UnicodeString head(whole, 0, wanted.length());
  std::lock_guard guard(lock());
  if (auto& collator = tools().primary) {
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collator->compare(head, wanted, status);
    return U_SUCCESS(status) && result == UCOL_EQUAL;
  }
  // This fallback ignores case but not accents.
  return head.caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace foundation
