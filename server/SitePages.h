#pragma once
// The product's own web pages that the program's in-app web page opens: "/about",
// "/help", "/terms" and "/campaign", in English when "preferred_language" is "en", else in
// Chinese. The help and campaign pages ask the program's page bridge to share them.
// Threads: handlers run on the HTTP front's workers and touch no shared state.
namespace httplib {
class Server;
}

namespace kwlserver {

struct SitePages {
  static void mount(httplib::Server& server);
};

}  // namespace kwlserver
