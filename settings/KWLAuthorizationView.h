#pragma once
// The permission panel: tells the user which device permissions the program lacks and
// lets them grant them. One shared panel, shown over the key window for a type:
// 1 notifications and location, 2 address book, 3 location, 4 camera, microphone and
// location. The checks read the permission centre. Main queue.
#include <functional>
#include <memory>

#include "platform/ui/View.h"

// User-defaults key of the "did show" flag.
inline constexpr const char* KWLDidShowAuthorizationViewKey = "KWLDidShowAuthorizationView";

class KWLAuthorizationView : public ui::View {
 public:
  static std::shared_ptr<KWLAuthorizationView> shareInstance();

  static void setWillShowAuthorizationView(bool show);
  // True when a permission of the type is missing: 1 notifications not allowed, 2 address
  // book not authorised, 3 location not granted, any other type camera or microphone not
  // authorised, or both authorised and location not granted.
  static bool checkAuthorizationInfo(long type);
  static void showAuthorizationViewWithType(long type, std::function<void()> completion);
  static void hideAuthorizationViewCompletion(std::function<void()> completion);
  static bool isShowing();

  // Re-reads the permission states the panel shows.
  void updateAuthorizationState();
  long type() const { return type_; }
  // The kinds the panel lists as missing, after the last update.
  int missingCount() const { return missing_; }

  KWLAuthorizationView();

 private:
  long type_ = 0;
  int missing_ = 0;
};
