#pragma once
// The gift catalogue of the server: a JSON list of sponsor products (resources/server/
// gifts.json, built into the program) read at start and written into the database, so
// the gifts table always refers to known products. Callers hold the database's lock.
#include <string>
#include <string_view>
#include <vector>

#include "server/core/GiftStore.h"

namespace kwlserver {

class Database;

class GiftCatalogue {
 public:
  // The products of `text`, in list order; false with `error` set when the text is not a
  // list of products each with an id, a price above 0 and a description.
  static bool parse(std::string_view text, std::vector<SponsorProduct>* products, std::string* error);
  // Inserts or updates every product (order_no = list position); products not listed stay.
  static void install(Database& db, const std::vector<SponsorProduct>& products);
};

}  // namespace kwlserver
