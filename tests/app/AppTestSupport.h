#pragma once
// The app tests' fixture: a temporary data root, the manual clock, the example
// configuration, the default variant, the source tree's resources and a device in
// Simplified Chinese; log lines are collected. Main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestEnvironment.h"

namespace kwltest {

class AppTest : public FoundationTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Switches the running variant.
  void useVariant(const std::string& bundleId);
  // Reads the configuration file at `path` (the example when empty).
  void useConfiguration(const std::string& path);
  std::string examplePath() const;
  // Every file below the data root whose bytes contain `needle`.
  std::vector<std::string> filesContaining(const std::string& needle);
  // Every file below the data root that holds `secret` in a form the stores write: its
  // bytes, or its Base64 (a keychain item's <data>), also wrapped over lines or inside a
  // longer encoded value.
  std::vector<std::string> filesHoldingSecret(const std::string& secret);

  std::vector<std::string> logs;
};

}  // namespace kwltest
