/*
 * Turns the catalogue's JSON text into product records and writes them to sponsor_products. parse
 * does all the checking and touches no database; install trusts its input, so a list should pass
 * parse first. Required fields stop the parse with a message naming the item, while optional ones
 * fall back to defaults.
 */
#include "server/money/GiftCatalogue.h"

#include <nlohmann/json.hpp>

#include <set>

#include "server/core/Database.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// A missing key and a value of another type both give an empty text, so the caller needs one test
// for either case.
std::string textOf(const json& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double numberOf(const json& item, const char* key, double fallback) {
  const auto it = item.find(key);
  return it != item.end() && it->is_number() ? it->get<double>() : fallback;
}

}  // namespace

bool GiftCatalogue::parse(std::string_view text, std::vector<SponsorProduct>* products, std::string* error) {
  // With exceptions switched off, malformed text gives a discarded value, which is tested below
  // together with valid JSON that is not a list.
  const json list = json::parse(text, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    *error = "the gift catalogue is not a JSON list";
    return false;
  }
  std::set<std::int64_t> ids;
  products->clear();
  for (const auto& item : list) {
    // Counts from 1. It works because each earlier item was appended; the third item is reported
    // as "gift 3".
    const std::string where = "gift " + std::to_string(products->size() + 1);
    if (!item.is_object() || !item.contains("id") || !item["id"].is_number_integer()) {
      *error = where + ": needs an integer \"id\"";
      return false;
    }
    SponsorProduct p;
    p.id = item["id"].get<std::int64_t>();
    // A repeated id has to be refused here, as the upsert in install would silently let the later
    // item replace the earlier one.
    if (!ids.insert(p.id).second) {
      *error = where + ": id " + std::to_string(p.id) + " is listed twice";
      return false;
    }
    const auto bars = item.find("n_bars");
    // Tests for an integer before reading it, so 1.5 is refused rather than cut to 1.
    if (bars == item.end() || !bars->is_number_integer() || bars->get<std::int64_t>() < 1) {
      *error = where + ": \"n_bars\" must be a whole number above 0";
      return false;
    }
    p.bars = bars->get<std::int64_t>();
    p.description = textOf(item, "description");
    if (p.description.empty()) {
      *error = where + ": needs a \"description\"";
      return false;
    }
    p.shortDescription = textOf(item, "short_description");
    p.fullDescription = textOf(item, "full_description");
    // Absent, the limit is 0; a fraction is cut, so 2.9 becomes 2.
    p.maxCount = static_cast<std::int64_t>(numberOf(item, "n_max", 0));
    p.url = textOf(item, "url");
    p.sound = textOf(item, "sound");
    p.animationCode = textOf(item, "animation_code");
    p.animationDuration = numberOf(item, "animation_duration", 0.3);
    p.postAnimationDuration = numberOf(item, "post_animation_duration", 2);
    p.type = textOf(item, "type").empty() ? "normal" : textOf(item, "type");
    p.invalid = item.value("is_invalid", false);
    products->push_back(std::move(p));
  }
  return true;
}

void GiftCatalogue::install(Database& db, const std::vector<SponsorProduct>& products) {
  // One transaction spans the list, so readers do not meet a catalogue with half its prices
  // updated.
  Database::Transaction transaction(db);
  std::int64_t order = 0;
  for (const auto& p : products) {
    // Updating on a conflicting id keeps the existing row in place, and with it the references
    // that sent gifts hold. A new column must be added to the insert list, the update list and the
    // values alike.
    db.run("INSERT INTO sponsor_products (id, description, short_description, full_description, n_bars, n_max, url, "
           "sound, animation_code, animation_duration, post_animation_duration, order_no, type, is_invalid) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET "
           "description = excluded.description, short_description = excluded.short_description, "
           "full_description = excluded.full_description, n_bars = excluded.n_bars, n_max = excluded.n_max, "
           "url = excluded.url, sound = excluded.sound, animation_code = excluded.animation_code, "
           "animation_duration = excluded.animation_duration, "
           "post_animation_duration = excluded.post_animation_duration, order_no = excluded.order_no, "
           "type = excluded.type, is_invalid = excluded.is_invalid",
           {p.id, p.description, p.shortDescription, p.fullDescription, p.bars, p.maxCount, p.url, p.sound,
            p.animationCode, p.animationDuration, p.postAnimationDuration, ++order, p.type,
            static_cast<std::int64_t>(p.invalid ? 1 : 0)});
  }
  transaction.commit();
}

}  // namespace kwlserver
