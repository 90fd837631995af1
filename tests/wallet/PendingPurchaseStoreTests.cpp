// The pending-purchase store over a real file, read back independently with plistutil.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

namespace {

using foundation::Value;

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  return out;
}

off_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class PendingPurchaseStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { path = root.path() + "/Documents/purchaseTransation.plist"; }

  // The file as plistutil reads it, as JSON; null when plistutil cannot read it.
  Value readBack() {
    const std::string json = run("plistutil -f bin -i '" + path +
                                 "' -o /dev/stdout 2>/dev/null | python3 -c 'import json, plistlib, sys; "
                                 "print(json.dumps(plistlib.loads(sys.stdin.buffer.read())))' 2>/dev/null");
    return foundation::parseJson(json).value_or(Value());
  }
  bool save(KWLInAppPurchaseTransationManager& store, const std::string& id, const Value& record) {
    bool result = false;
    store.saveTransaction(id, record, [&](bool written) { result = written; });
    store.drain();
    return result;
  }
  std::optional<Value> readAll(KWLInAppPurchaseTransationManager& store) {
    std::optional<Value> seen;
    bool called = false;
    store.unVertifiedTransactions([&](const std::optional<Value>& records) {
      seen = records;
      called = true;
    });
    store.drain();
    EXPECT_TRUE(called);
    return seen;
  }

  kwltest::TempDataRoot root;
  std::string path;
  const Value record{{"id", 41}, {"receipt-data", "cmVjZWlwdA=="}};
};

TEST_F(PendingPurchaseStoreTest, StartsAsAZeroByteFileThatHoldsNoRecords) {
  KWLInAppPurchaseTransationManager store(path);
  EXPECT_EQ(fileSize(path), 0);
  EXPECT_FALSE(readAll(store).has_value());
  store.removeTransaction("T1");  // nothing to remove: nothing written
  store.drain();
  EXPECT_EQ(fileSize(path), 0);
}

TEST_F(PendingPurchaseStoreTest, ASaveIsOnDiskAsAnXmlPlistBeforeItsCompletionRuns) {
  KWLInAppPurchaseTransationManager store(path);
  Value onDiskAtCompletion;
  bool written = false;
  store.saveTransaction("T1", record, [&](bool ok) {
    written = ok;
    onDiskAtCompletion = readBack();
  });
  store.drain();
  EXPECT_TRUE(written);
  EXPECT_EQ(onDiskAtCompletion, (Value{{"T1", record}}));
  EXPECT_NE(foundation::readFile(path).valueOr("").find("<plist"), std::string::npos);
  // A second store over the same file (the next launch) sees it.
  KWLInAppPurchaseTransationManager next(path);
  EXPECT_EQ(readAll(next), (Value{{"T1", record}}));
}

TEST_F(PendingPurchaseStoreTest, ASaveFollowedAtOnceByARemovalLeavesNoRecord) {
  KWLInAppPurchaseTransationManager store(path);
  ASSERT_TRUE(save(store, "T0", record));
  store.saveTransaction("T1", record, nullptr);
  store.removeTransaction("T1");
  store.drain();
  EXPECT_EQ(readBack(), (Value{{"T0", record}}));
}

TEST_F(PendingPurchaseStoreTest, RefusedRecordsReportFailureAndLeaveTheFileAsItWas) {
  KWLInAppPurchaseTransationManager store(path);
  ASSERT_TRUE(save(store, "T0", record));
  const std::string before = foundation::readFile(path).valueOr("");
  struct Case {
    const char* name;
    std::string id;
    Value record;
  };
  const Case cases[] = {
      {"no transaction identifier", "", record},
      {"a null order id", "T2", Value{{"id", nullptr}, {"receipt-data", "eA=="}}},
      {"not a dictionary", "T3", Value("receipt")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(save(store, c.id, c.record)) << c.name;
    EXPECT_EQ(foundation::readFile(path).valueOr(""), before) << c.name;
  }
}

TEST_F(PendingPurchaseStoreTest, AFailedWriteIsReportedAndADamagedFileCountsAsEmpty) {
  {
    // A folder where the file should be: the rename cannot replace it.
    const std::string blocked = root.path() + "/Blocked/purchaseTransation.plist";
    ASSERT_TRUE(foundation::createDirectories(blocked + "/inside").ok());
    KWLInAppPurchaseTransationManager store(blocked);
    EXPECT_FALSE(save(store, "T1", record));
  }
  ASSERT_TRUE(foundation::writeFileAtomically(path, "<plist><dict><key>T").ok());
  KWLInAppPurchaseTransationManager store(path);
  EXPECT_FALSE(readAll(store).has_value());
  ASSERT_TRUE(save(store, "T9", record));
  EXPECT_EQ(readBack(), (Value{{"T9", record}}));
}

TEST_F(PendingPurchaseStoreTest, EveryWriteReplacesTheFileWhole) {
  KWLInAppPurchaseTransationManager store(path);
  ASSERT_TRUE(save(store, "T1", record));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  ASSERT_TRUE(save(store, "T2", record));
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino);  // a new file renamed over the old one
  EXPECT_EQ(second.st_mode & 0777, 0600u);
  EXPECT_EQ(run("ls -A '" + root.path() + "/Documents'"), "purchaseTransation.plist\n");
}

}  // namespace
