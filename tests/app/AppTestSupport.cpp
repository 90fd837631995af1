/*
 * Puts the app's process-wide state into a known condition before each test, restores it
 * afterwards, and searches the data root for text that a test expects or forbids there. Variant,
 * configuration, language, region and log sink are shared by the whole process, so whatever a test
 * switches would otherwise reach the next one.
 */
#include "tests/app/AppTestSupport.h"

#include <filesystem>

#include "app/core/KWLCacheManager.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

namespace kwltest {

void AppTest::SetUp() {
  // The sink captures this fixture and TearDown has to remove it; a line logged later would write
  // into a destroyed object.
  foundation::setLogSink([this](foundation::LogLevel, std::string_view component, std::string_view message) {
    logs.push_back(std::string(component) + ": " + std::string(message));
  });
  KWLResourceBundle::setResourcesDirectory(sourceDir() + "/resources");
  useVariant("com.qtx.qtx");
  useConfiguration(examplePath());
  KWLUtility::resetForTesting();
  kwl_setPreferredLanguages(std::vector<std::string>{"zh-Hans-CN"});
  kwl_setRegionCode("CN");
  kwl_setPlatformString(std::nullopt);
  KWLCacheManager::setImageDiskStore(nullptr);
}

void AppTest::TearDown() {
  KWLUtility::resetForTesting();
  kwl_setPreferredLanguages(std::nullopt);
  kwl_setRegionCode(std::nullopt);
  foundation::DataRoot::shared().setBundleIdentifier("com.qtx.qtx");
  KWLConfigurationFile::shared().reset();
  KWLInfoPlistManager::reloadForTesting();
  foundation::setLogSink(nullptr);
}

void AppTest::useVariant(const std::string& bundleId) { foundation::DataRoot::shared().setBundleIdentifier(bundleId); }

void AppTest::useConfiguration(const std::string& path) {
  KWLConfigurationFile::shared().load(path);
  // Has to follow the load, so that the manager takes its values from the new file and not from
  // the previous one.
  KWLInfoPlistManager::reloadForTesting();
}

std::string AppTest::examplePath() const { return sourceDir() + "/resources/config/example.json"; }

std::vector<std::string> AppTest::filesContaining(const std::string& needle) {
  std::vector<std::string> hits;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot().path())) {
    if (!entry.is_regular_file()) continue;
    auto bytes = foundation::readFile(entry.path().string());
    if (bytes && bytes->find(needle) != std::string::npos) hits.push_back(entry.path().string());
  }
  return hits;
}

std::vector<std::string> AppTest::filesHoldingSecret(const std::string& secret) {
  std::vector<std::string> forms{secret, foundation::base64Encode(secret)};
  // Shorter secrets are searched only whole, as their trimmed encodings would be short enough to
  // match by chance.
  if (secret.size() >= 12) {
    // Inside a longer encoded value the secret's Base64 depends on where it starts: the
    // middle of the encoding at each of the three byte alignments.
    for (std::size_t lead : {1u, 2u}) {
      // Leading bytes shift the secret within the groups of three. The first and last four
      // characters are cut because they also depend on the neighbouring bytes: 12 bytes after one
      // leading byte encode to 20 characters, of which the middle 12 are kept.
      const std::string encoded = foundation::base64Encode(std::string(lead, '\0') + secret);
      forms.push_back(encoded.substr(4, encoded.size() - 8));
    }
    const std::string plain = forms[1];
    forms.push_back(plain.substr(0, plain.size() - 4));
  }
  std::vector<std::string> hits;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot().path())) {
    if (!entry.is_regular_file()) continue;
    auto bytes = foundation::readFile(entry.path().string());
    if (!bytes) continue;
    std::string joined;  // without the line breaks and indentation a property list may put in
    for (char c : *bytes) {
      if (c != '\n' && c != '\r' && c != '\t' && c != ' ') joined.push_back(c);
    }
    for (const auto& form : forms) {
      // An empty text is found in every file, so an empty form is passed over.
      if (!form.empty() && (bytes->find(form) != std::string::npos || joined.find(form) != std::string::npos)) {
        hits.push_back(entry.path().string());
        break;
      }
    }
  }
  return hits;
}

}  // namespace kwltest
