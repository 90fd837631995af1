#pragma once
// Sign-in and the session: sign-in methods, SMS codes and phone sign-in, social sign-in
// for configured test accounts, the signed-in user and its settings and bindings, the
// heartbeat, the key-value settings, the host ranking and the caller's address.
namespace kwlserver {

class ApiRouter;

class SessionOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
