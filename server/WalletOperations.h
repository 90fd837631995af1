#pragma once
// Buying gold bars: the local back end stands in for the store and the payment channels,
// so a purchase of a listed package is settled at once and adds its bars (with its free
// bars) to the buyer's balance.
#include <cstdint>

namespace kwlserver {

class ApiRouter;

struct GoldBarPackage {
  std::int64_t id;
  std::int64_t price;  // yuan
  std::int64_t bars;
};
// The packages on sale, cheapest first.
inline constexpr GoldBarPackage kGoldBarPackages[] = {{1, 6, 60}, {2, 30, 300}, {3, 98, 980}, {4, 298, 2980}};

class WalletOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
