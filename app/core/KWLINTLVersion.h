#pragma once
// The international edition test. Any thread.
class KWLINTLVersion {
 public:
  // True exactly when the running bundle identifier is "tv.zaruderadav".
  static bool isINTLVersion();
};
