#pragma once
// The product's own web pages that the program's in-app web page opens: "/about",
// "/help", "/terms" and "/campaign", in English when "preferred_language" is "en", else in
// Chinese. The help and campaign pages ask the program's page bridge to share them.
// "/pay" is the web payment page: the gold-bar packages on sale, each with links that
// start the program's purchase ("kwl://purchase_bars/<id>/alipay" and ".../wechat"); the
// package named by "bar_product_id" (the one the user picked last in the wallet) is
// marked. Only a package on sale is ever marked; what the address holds is never echoed.
// Threads: handlers run on the HTTP front's workers and touch no shared state.
#include <string>

namespace httplib {
class Server;
}

namespace kwlserver {

struct SitePages {
  static void mount(httplib::Server& server);
  // The payment page's HTML for the text of "bar_product_id".
  static std::string paymentPage(bool english, const std::string& pickedPackage);
};

}  // namespace kwlserver
