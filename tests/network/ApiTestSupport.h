#pragma once
// The API client tests' fixture: a temporary data root, a configuration file naming two
// fake API servers (production and test mode) and the test secret, the default variant,
// and both servers checking every signature independently. Main thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/FakeApiServer.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {

inline constexpr const char* kTestApiSecret = "ios:test-secret-0001";

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a configuration with these "servers" and "variants" sections and reads it.
  void writeConfiguration(const std::string& serversJson, const std::string& secret = kTestApiSecret);
  // Stores a signed-in user with this session key.
  void signIn(const std::string& sessionKey);

  TempDataRoot root;
  FakeApiServer production;
  FakeApiServer testing;
  int socialLogouts = 0;
  long long lastLogoutType = -1;
  int loginScreens = 0;
};

}  // namespace kwltest
