// Real-name verification on kwl-server: the check before the photos, the multipart
// submission with its three JPEG photos (refusals leave nothing behind), the state in the
// account bindings, and the development command that walks the review states. Nothing of
// what the user submits reaches the log.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/SignatureCheck.h"

namespace servertest {
namespace {

const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j') + std::string("\xFF\xD9", 2);
constexpr const char* kName = "张三丰";
constexpr const char* kNumber = "110105194912310021";

class VerificationTest : public ServerFixture {
 protected:
  // A signed multipart POST like the client's: text fields, then file parts.
  Reply upload(const SignedInUser& user, std::map<std::string, std::string> fields,
               std::map<std::string, std::string> files) {
    const std::string path = "/api/v4/updateCertificate";
    const std::string timestamp = std::to_string(nowMs() / 1000);
    httplib::Headers headers = {{"X-KWL-APP-IDENTIFIER", kAppIdentifier},
                                {"X-KWL-AUTH-TIMESTAMP", timestamp},
                                {"X-KWL-AUTH-SIGNATURE", kwltest::opensslSignature(kDevelopmentKey, path + timestamp)}};
    httplib::MultipartFormDataItems items;
    fields["session_key"] = user.sessionKey;
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    for (const auto& [name, bytes] : files) items.push_back({name, bytes, "image.jpeg", "image/jpeg"});
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    auto result = client.Post(path.c_str(), headers, items);
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }
  static std::map<std::string, std::string> form() {
    return {{"realname", kName}, {"credential_type", "id_card"}, {"credential_identifier", kNumber}};
  }
  static std::map<std::string, std::string> photos() {
    return {{"credential_front_file", kJpeg}, {"credential_back_file", kJpeg}, {"credential_handhold_file", kJpeg}};
  }
  std::string photoFolder(const SignedInUser& user) {
    return options_.dataDir + "/certificates/" + std::to_string(user.id);
  }
};

TEST_F(VerificationTest, RefusedSubmissionsStoreNothing) {
  config().maxUploadBytes = 4096;
  start();
  const auto user = signInByPhone("13800138000");
  struct Row {
    const char* what;
    std::map<std::string, std::string> fields, files;
    const char* code;
  };
  auto without = [](std::map<std::string, std::string> m, const char* key) {
    m.erase(key);
    return m;
  };
  auto with = [](std::map<std::string, std::string> m, const char* key, std::string value) {
    m[key] = std::move(value);
    return m;
  };
  const Row rows[] = {
      {"no name", without(form(), "realname"), photos(), "bad_realname"},
      {"unknown type", with(form(), "credential_type", "library_card"), photos(), "bad_credential_type"},
      {"number with a space", with(form(), "credential_identifier", "1101 05"), photos(), "bad_credential_identifier"},
      {"no back photo", form(), without(photos(), "credential_back_file"), "missing_photo"},
      {"a PNG", form(), with(photos(), "credential_front_file", "\x89PNG\r\n\x1a\n...."), "not_jpeg"},
      {"over the cap", form(), with(photos(), "credential_handhold_file", kJpeg + std::string(5000, 'x')), "photo_too_large"},
  };
  for (const auto& row : rows) {
    const Reply reply = upload(user, row.fields, row.files);
    EXPECT_GE(reply.status, 400) << row.what;
    EXPECT_EQ(reply.errorCode(), row.code) << row.what;
  }
  EXPECT_FALSE(std::filesystem::exists(photoFolder(user)));
  EXPECT_EQ(call(user, "getMyAccountBindings").data()["certificate"]["status"], "unapproved");
  // A JSON body cannot stand for the upload.
  EXPECT_EQ(call(user, "updateCertificate", {{"realname", kName}}).errorCode(), "not_multipart");
}

TEST_F(VerificationTest, SubmissionWaitsUntilTheDevelopmentCommandApprovesIt) {
  config().realNameRequired = true;
  start();
  const auto user = signInByPhone("13800138001");
  auto bindings = call(user, "getMyAccountBindings").data();
  EXPECT_EQ(bindings["certificate_enable"], true);
  EXPECT_EQ(bindings["certificate"]["status"], "unapproved");
  EXPECT_EQ(bindings["certificate_extra"]["credential_types"][0]["type"], "id_card");

  EXPECT_EQ(call(user, "validateCertificate", {{"realname", kName}, {"credential_type", "passport"},
                                               {"credential_identifier", "E1234567"}}).status, 200);
  EXPECT_EQ(call(user, "validateCertificate", {{"credential_type", "passport"}, {"credential_identifier", "E1"}})
                .errorCode(), "bad_realname");

  const Reply accepted = upload(user, form(), photos());
  ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
  EXPECT_EQ(accepted.data()["certificate"]["status"], "waiting");
  EXPECT_EQ(accepted.data()["certificate"]["credential_type_description"], "身份证");
  for (const char* file : {"front.jpeg", "back.jpeg", "handhold.jpeg"}) {
    const std::string path = photoFolder(user) + "/" + file;
    EXPECT_EQ(std::filesystem::file_size(path), kJpeg.size()) << file;
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(photoFolder(user))) files += entry.is_regular_file();
  EXPECT_EQ(files, 3u);  // no temporary file left

  {
    // A second submission whose back photo cannot be written changes nothing: the first
    // submission's photos stay as they were.
    const std::string blocker = photoFolder(user) + "/back.jpeg.staged.part";
    std::filesystem::create_directory(blocker);
    const std::string other = std::string("\xFF\xD8\xFF\xE1", 4) + std::string(50, 'o');
    const Reply failed = upload(user, form(), {{"credential_front_file", other}, {"credential_back_file", other},
                                               {"credential_handhold_file", other}});
    EXPECT_EQ(failed.errorCode(), "store_failed");
    std::filesystem::remove(blocker);
    for (const char* file : {"front.jpeg", "back.jpeg", "handhold.jpeg"}) {
      EXPECT_EQ(std::filesystem::file_size(photoFolder(user) + "/" + file), kJpeg.size()) << file;
    }
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(photoFolder(user))) left += entry.is_regular_file();
    EXPECT_EQ(left, 3u) << "nothing staged left behind";
  }

  std::string error;
  struct Step {
    std::string argument;
    int status;
    const char* state;
  };
  const std::string id = std::to_string(user.id);
  const Step steps[] = {{id + "=approved", 0, "approved"}, {id + "=pending", 1, "approved"},
                        {"x=failed", 1, "approved"},       {id + "=failed", 0, "failed"},
                        {"999=approved", 1, "failed"}};
  for (const auto& step : steps) {
    EXPECT_EQ(kwlserver::DevelopmentCommands::setRealName(options_.dataDir, step.argument, &error), step.status)
        << step.argument;
    EXPECT_EQ(call(user, "getMyAccountBindings").data()["certificate"]["status"], step.state) << step.argument;
  }
  for (const auto& line : logLines()) {
    EXPECT_EQ(line.find(kName), std::string::npos) << line;
    EXPECT_EQ(line.find(kNumber), std::string::npos) << line;
  }
}

TEST_F(VerificationTest, APhotoThatCannotTakeItsNameLeavesTheEarlierSubmissionWhole) {
  start();
  const auto fresh = signInByPhone("13800138002");
  const auto earlier = signInByPhone("13800138003");
  ASSERT_EQ(upload(earlier, form(), photos()).status, 200);
  const std::string other = std::string("\xFF\xD8\xFF\xE1", 4) + std::string(50, 'o') + std::string("\xFF\xD9", 2);
  const auto otherPhotos = std::map<std::string, std::string>{
      {"credential_front_file", other}, {"credential_back_file", other}, {"credential_handhold_file", other}};
  auto passport = form();
  passport["credential_type"] = "passport";
  passport["credential_identifier"] = "E1234567";
  struct Row {
    const char* what;
    const SignedInUser* user;
    const char* status;                  // of the certificate after the refusal
    std::optional<std::size_t> photoSize;  // of front.jpeg after the refusal; nullopt: none
  };
  const Row rows[] = {
      {"a first submission", &fresh, "unapproved", std::nullopt},
      {"over an earlier one", &earlier, "waiting", kJpeg.size()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = photoFolder(*row.user);
    // The last photo's name is taken by a folder that is not empty: its rename fails after
    // the record was written and the first photos were renamed.
    std::filesystem::remove_all(folder + "/handhold.jpeg");
    std::filesystem::create_directories(folder + "/handhold.jpeg/x");
    const Reply refused = upload(*row.user, passport, otherPhotos);
    EXPECT_EQ(refused.status, 500) << refused.body.dump();
    EXPECT_EQ(refused.errorCode(), "store_failed");
    const auto certificate = call(*row.user, "getMyAccountBindings").data()["certificate"];
    EXPECT_EQ(certificate["status"], row.status);
    EXPECT_NE(certificate.value("credential_identifier", ""), "E1234567");
    for (const char* file : {"front.jpeg", "back.jpeg"}) {
      const std::string path = folder + "/" + file;
      if (row.photoSize) {
        EXPECT_EQ(std::filesystem::file_size(path), *row.photoSize) << file;
      } else {
        EXPECT_FALSE(std::filesystem::exists(path)) << file;
      }
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, row.photoSize ? 2u : 0u) << "nothing staged or set aside left behind";
  }
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// A submission's photos are written and flushed to disk without the database's lock: while
// one is held at its write (a FIFO where its staged photo goes, whose reader takes nothing
// until the test lets it), another user's call is answered. The write then fails, and the
// submission keeps nothing. The photo is larger than the FIFO holds, so bytes waiting in it
// show that the writer has come to its write and is held there.
TEST_F(VerificationTest, APhotoBeingWrittenHoldsNoOtherUsersCall) {
  start();
  const auto user = signInByPhone("13800138004");
  const auto other = signInByPhone("13800138005");
  const std::string folder = photoFolder(user);
  std::filesystem::create_directories(folder);
  const std::string held = folder + "/front.jpeg.staged.part";
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
  const int reader = ::open(held.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const std::string front = kJpeg + std::string(1 << 20, 'j');
  auto submission = std::async(std::launch::async, [&] {
    std::map<std::string, std::string> files = photos();
    files["credential_front_file"] = front;
    return upload(user, form(), files);
  });
  pollfd waiting{reader, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(waiting.revents & POLLIN) && std::chrono::steady_clock::now() < deadline) ::poll(&waiting, 1, 100);
  ASSERT_TRUE(waiting.revents & POLLIN) << "the submission never reached its write";
  auto answered = std::async(std::launch::async, [&] { return call(other, "readMe"); });
  const bool answeredWhileHeld = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  {
    // The reader lets the write go on; a FIFO cannot be flushed, so the photo fails.
    ::fcntl(reader, F_SETFL, 0);
    char buffer[65536];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
    ::close(reader);
  }
  EXPECT_TRUE(answeredWhileHeld) << "another user's call waited for the photo's write";
  EXPECT_EQ(answered.get().status, 200);
  const Reply failed = submission.get();
  EXPECT_EQ(failed.status, 500) << failed.body.dump();
  EXPECT_EQ(failed.errorCode(), "store_failed");
  EXPECT_EQ(call(user, "getMyAccountBindings").data()["certificate"]["status"], "unapproved");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << entry.path();
}

// A certificate is sent rarely: ten submissions an hour, the next refused with 429 and a
// message the user can read, and the next hour takes them again.
TEST_F(VerificationTest, TheEleventhSubmissionInAnHourIsRefused) {
  start();
  const auto user = signInByPhone("13800138006");
  for (int i = 0; i < 10; ++i) ASSERT_EQ(upload(user, form(), photos()).status, 200) << i;
  const Reply refused = upload(user, form(), photos());
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.errorCode(), "too_many_certificates");
  EXPECT_EQ(refused.errorMessage(), "提交过于频繁，请稍后再试");
  advanceMs(3'600'000);
  EXPECT_EQ(upload(user, form(), photos()).status, 200) << "the next hour";
}

}  // namespace
}  // namespace servertest
