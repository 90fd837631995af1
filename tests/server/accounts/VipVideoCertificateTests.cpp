// VIP applications and video certificates on kwl-server: multipart submissions (refusals
// store nothing), the stored pictures (and real-name photos) served back over HTTP,
// re-submissions replacing the earlier files, the states in the account bindings and the
// development commands that walk them.
#include <httplib.h>

#include <filesystem>
#include <map>
#include <string>

#include "server/development/DevelopmentCommands.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/SignatureCheck.h"

namespace servertest {
namespace {

// Drives the server over real HTTP: upload() signs and posts a multipart form, fetch() reads an
// address from a reply back as bytes, and storedFiles() counts what is left on disk. The tests
// compare these views with each other and with the states that vipMe and getMyAccountBindings
// report, so a refused or replaced submission must agree in reply, state and folder. Settings in
// config() are changed before start(). The development commands work on the data folder while the
// server runs, and the next HTTP call has to show their effect.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, 'v') + std::string("\xFF\xD9", 2);
// Differs from kJpeg in its fourth byte, its filler and its length (106 bytes against 306), so
// comparing the fetched bytes tells which of the two pictures an address serves.
const std::string kJpeg2 = std::string("\xFF\xD8\xFF\xE1", 4) + std::string(100, 'w') + std::string("\xFF\xD9", 2);
// The length 12 must be given: the literal begins with NUL bytes, and a string built from the
// pointer alone would be empty. The literal is split after \x18 because a hex escape swallows all
// hex digits that follow, and the f of ftyp is one.
const std::string kMp4 = std::string("\0\0\0\x18" "ftypisom", 12) + std::string(500, 'm');

class VipVideoCertificateTest : public ServerFixture {
 protected:
  // One file part as it is sent. The three values are independent, so a row can pair JPEG bytes
  // with an .mp4 name and a video type, as the not_mp4 row does.
  struct File {
    std::string bytes, fileName, type;
  };
  // A signed multipart POST like the client's: text fields, then file parts.
  Reply upload(const SignedInUser& user, const std::string& operation, std::map<std::string, std::string> fields,
               const std::map<std::string, File>& files) {
    // The signature is made over this path followed by the timestamp in whole seconds. The same
    // two strings must go into the request, or the signature would not match what is sent.
    const std::string path = "/api/v4/" + operation;
    const std::string timestamp = std::to_string(nowMs() / 1000);
    httplib::Headers headers = {{"X-KWL-APP-IDENTIFIER", kAppIdentifier},
                                {"X-KWL-AUTH-TIMESTAMP", timestamp},
                                {"X-KWL-AUTH-SIGNATURE", kwltest::opensslSignature(kDevelopmentKey, path + timestamp)}};
    httplib::MultipartFormDataItems items;
    // fields is a copy, so adding the session key leaves the caller's table row as it was, and a
    // row can be sent many times.
    fields["session_key"] = user.sessionKey;
    // An empty file name and type make the item a plain text field. Both maps iterate in name
    // order, so credential_file1 goes out before credential_file3, and no name is sent twice.
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    for (const auto& [name, file] : files) items.push_back({name, file.bytes, file.fileName, file.type});
    httplib::Client client(app().origin());
    allowSlowAnswers(client);
    auto result = client.Post(path.c_str(), headers, items);
    Reply reply;
    // Without an answer from the server the Reply goes back as constructed, and the caller's
    // status or code check reports it.
    if (!result) return reply;
    reply.status = result->status;
    // With exceptions switched off, a body that is not JSON becomes a discarded value instead of
    // throwing, so the test fails at its own expectation.
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }
  // The name and type say JPEG whatever the bytes are. A PNG signature sent this way can therefore
  // only be refused for its content.
  static File picture(const std::string& bytes = kJpeg) { return {bytes, "image.jpeg", "image/jpeg"}; }
  // The body of a GET of `url` on the server, or nullopt for anything but 200.
  std::optional<std::string> fetch(const std::string& url) {
    const std::string origin = app().origin();
    // An address on another origin is never requested. nullopt thus also means a foreign address
    // or no answer, so a test about a replaced picture fetches the address successfully before it
    // expects nullopt from it.
    if (url.rfind(origin, 0) != 0) return std::nullopt;
    httplib::Client client(origin);
    auto result = client.Get(url.substr(origin.size()).c_str());
    if (!result || result->status != 200) return std::nullopt;
    return result->body;
  }
  // Counts the regular files directly in the folder. If the folder does not exist, the error_code
  // overload yields an empty range and the count is 0 instead of an exception. Each call also
  // checks that every entry can be read and written by its owner and by nobody else (mode 0600).
  std::size_t storedFiles() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(options_.dataDir + "/certificates/files", ec)) {
      n += e.is_regular_file();
      EXPECT_EQ(e.status().permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    return n;
  }
};

TEST_F(VipVideoCertificateTest, RefusedSubmissionsStoreNothing) {
  // Chosen to lie between the test's pictures: the 306 bytes of kJpeg pass, while kJpeg with 5000
  // more bytes (5306) breaks the limit.
  config().maxUploadBytes = 4096;
  start();
  const auto user = signInByPhone("13800138010");
  struct Row {
    const char* operation;
    std::map<std::string, std::string> fields;
    std::map<std::string, File> files;
    const char* code;
  };
  // Each row is meant to fail for one reason, so the code shows which check answered. A bio of
  // spaces counts like a missing one, vip_id 77 is sent by a user with no application, and the
  // missing_file row carries a good video under the part name "video" instead of "file".
  const Row rows[] = {
      {"updateVIP", {}, {{"credential_file1", picture()}}, "bad_bio"},
      {"updateVIP", {{"bio", "   "}}, {{"credential_file1", picture()}}, "bad_bio"},
      {"updateVIP", {{"bio", "歌手"}}, {}, "missing_picture"},
      {"updateVIP", {{"bio", "歌手"}}, {{"credential_file2", picture("\x89PNG\r\n\x1a\n....")}}, "not_jpeg"},
      {"updateVIP", {{"bio", "歌手"}, {"vip_id", "77"}}, {{"credential_file1", picture()}}, "bad_vip_id"},
      {"updateVIP", {{"bio", "歌手"}}, {{"credential_file1", picture(kJpeg + std::string(5000, 'x'))}}, "picture_too_large"},
      {"updateVideoCertificate", {}, {{"video", {kMp4, "v.mp4", "video/mpeg"}}}, "missing_file"},
      {"updateVideoCertificate", {}, {{"file", {kJpeg, "v.mp4", "video/mpeg"}}}, "not_mp4"},
  };
  for (const auto& row : rows) {
    const Reply reply = upload(user, row.operation, row.fields, row.files);
    EXPECT_GE(reply.status, 400) << row.code;
    EXPECT_EQ(reply.errorCode(), row.code);
  }
  // Counted once after all rows, so a file left by any of them shows up here.
  EXPECT_EQ(storedFiles(), 0u);
  const auto bindings = call(user, "getMyAccountBindings").data();
  EXPECT_EQ(bindings["vip"]["status"], "unapproved");
  EXPECT_EQ(bindings["video_certificate"]["status"], "unapproved");
  // The bio is acceptable here; the request is refused because call() does not send it as a
  // multipart form.
  EXPECT_EQ(call(user, "updateVIP", {{"bio", "歌手"}}).errorCode(), "not_multipart");
}

TEST_F(VipVideoCertificateTest, VipApplicationServesItsPicturesAndWalksTheStates) {
  start();
  const auto user = signInByPhone("13800138011");
  const auto other = signInByPhone("13800138012");
  // A user who never applied still gets a vip object with a status, not an absent one.
  EXPECT_EQ(call(user, "vipMe").body["vip"]["status"], "unapproved");

  // The second picture is missing: the others keep their numbers and are both stored.
  const Reply first = upload(user, "updateVIP", {{"bio", "独立音乐人"}},
                             {{"credential_file1", picture()}, {"credential_file3", picture(kJpeg2)}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const json vip = first.body["vip"];
  // The reply carries the application twice, at the top level and under data, and both copies must
  // be equal.
  EXPECT_EQ(vip, first.data()["vip"]);
  EXPECT_EQ(vip["status"], "waiting");
  EXPECT_EQ(vip["bio"], "独立音乐人");
  ASSERT_EQ(vip["credential_medias"].size(), 2u);
  // Index 1 holds credential_file3: the list has no gap where the second picture is missing.
  const std::string url1 = vip["credential_medias"][0]["url"], url2 = vip["credential_medias"][1]["url"];
  EXPECT_EQ(fetch(url1), kJpeg);
  EXPECT_EQ(fetch(url2), kJpeg2);
  EXPECT_EQ(storedFiles(), 2u);
  // The whole object is compared, addresses included, so reading the application later must give
  // the same addresses as the submission did.
  EXPECT_EQ(call(user, "vipMe").body["vip"], vip);
  EXPECT_EQ(call(other, "vipMe").body["vip"]["status"], "unapproved");
  // The path climbs out of the uploads folder towards the database file and must not be served.
  EXPECT_EQ(fetch(app().origin() + "/uploads/../kwl-server.sqlite"), std::nullopt);

  // Another user cannot re-submit this application; its owner can, replacing the pictures.
  EXPECT_EQ(upload(other, "updateVIP", {{"bio", "x"}, {"vip_id", std::to_string(vip["id"].get<std::int64_t>())}},
                   {{"credential_file1", picture()}})
                .errorCode(),
            "bad_vip_id");
  const Reply second = upload(user, "updateVIP", {{"bio", "歌手"}, {"vip_id", std::to_string(vip["id"].get<std::int64_t>())}},
                              {{"credential_file1", picture(kJpeg2)}});
  ASSERT_EQ(second.status, 200);
  // Re-submitting with vip_id keeps the application's number. Its two pictures give way to the
  // single new one, so the count falls from 2 to 1 and the first address stops working.
  EXPECT_EQ(second.body["vip"]["id"], vip["id"]);
  EXPECT_EQ(fetch(url1), std::nullopt);
  EXPECT_EQ(storedFiles(), 1u);

  std::string error;
  const std::string id = std::to_string(user.id);
  // The argument has the form "user id=state"; status is the command's return value, and state is
  // what the first user's bindings must show afterwards.
  struct Step {
    std::string argument;
    int status;
    const char* state;
  };
  // The steps build on each other. "failed" is not accepted for a VIP application, and the other
  // user has none to approve; both return 1 and leave the first user approved until the last step
  // sets waiting again.
  const Step steps[] = {{id + "=approved", 0, "approved"}, {id + "=failed", 1, "approved"},
                        {std::to_string(other.id) + "=approved", 1, "approved"}, {id + "=waiting", 0, "waiting"}};
  for (const auto& step : steps) {
    EXPECT_EQ(kwlserver::DevelopmentCommands::setVip(options_.dataDir, step.argument, &error), step.status)
        << step.argument;
    EXPECT_EQ(call(user, "getMyAccountBindings").data()["vip"]["status"], step.state) << step.argument;
  }
}

// Every field is checked before anything is stored or deleted: a re-application whose text is
// not UTF-8 is refused and leaves the earlier application, its pictures and the folder as
// they were.
TEST_F(VipVideoCertificateTest, AReapplicationWithABadBioDeletesNothing) {
  start();
  const auto user = signInByPhone("13800138015");
  const Reply first = upload(user, "updateVIP", {{"bio", "first"}}, {{"credential_file1", picture()}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const std::string url = first.body["vip"]["credential_medias"][0]["url"];
  // Three different ways of not being UTF-8: bytes that never occur in it, an overlong form of the
  // slash (C0 AF), and an encoded surrogate (ED A0 80 for U+D800). A check that looks only for
  // impossible bytes such as FF would let the surrogate through.
  for (const std::string& bio : {std::string("bad \xff\xfe bio"), std::string("\xc0\xaf"), std::string("\xed\xa0\x80")}) {
    const Reply bad = upload(user, "updateVIP", {{"bio", bio}}, {{"credential_file1", picture(kJpeg2)}});
    EXPECT_EQ(bad.status, 400) << bad.body.dump();
    EXPECT_EQ(bad.errorCode(), "bad_text") << bad.body.dump();
  }
  EXPECT_EQ(call(user, "vipMe").body["vip"], first.body["vip"]);
  EXPECT_EQ(fetch(url), kJpeg) << "the earlier picture is still served";
  EXPECT_EQ(storedFiles(), 1u) << "no picture of a refused application is left";
  // No vip_id is sent, yet the user's earlier application is still the one whose picture is
  // replaced.
  const Reply second = upload(user, "updateVIP", {{"bio", "second"}}, {{"credential_file1", picture(kJpeg2)}});
  ASSERT_EQ(second.status, 200) << second.body.dump();
  EXPECT_EQ(fetch(url), std::nullopt) << "a committed re-application replaces the pictures";
  EXPECT_EQ(storedFiles(), 1u);
}

TEST_F(VipVideoCertificateTest, VideoCertificateUploadWaitsForReview) {
  config().videoCertificateRequired = true;
  start();
  const auto user = signInByPhone("13800138013");
  const auto bindings = call(user, "getMyAccountBindings").data();
  EXPECT_EQ(bindings["video_certificate_enable"], true);
  const json& extra = bindings["video_certificate_extra"];
  EXPECT_LE(extra["n_seconds_min"].get<int>(), extra["n_seconds_max"].get<int>());
  EXPECT_FALSE(extra["tips_with_time_duration"].empty());

  std::string error;
  EXPECT_EQ(kwlserver::DevelopmentCommands::setVideoCertificate(options_.dataDir, std::to_string(user.id) + "=approved",
                                                                &error),
            1);  // nothing uploaded yet
  // The user's number in the file name is not required: the upload after "failed" below is
  // accepted as plain v.mp4.
  const Reply accepted = upload(user, "updateVideoCertificate", {},
                                {{"file", {kMp4, "videoCertificate-" + std::to_string(user.id) + ".mp4", "video/mpeg"}}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
  EXPECT_EQ(call(user, "getMyAccountBindings").data()["video_certificate"]["status"], "waiting");
  EXPECT_EQ(storedFiles(), 1u);
  // After a refusal a new upload replaces the stored video and waits again; an approved
  // certificate takes no new upload (it would go back to waiting) and stays as it is.
  struct Step {
    const char* state;
    int status;
    const char* after;
  };
  int n = 0;
  // The order matters: "failed" lets the upload through and brings the certificate back to
  // waiting, and only then is it approved, which closes it to further uploads.
  for (const Step& step : {Step{"failed", 200, "waiting"}, Step{"approved", 409, "approved"}}) {
    SCOPED_TRACE(step.state);
    EXPECT_EQ(kwlserver::DevelopmentCommands::setVideoCertificate(options_.dataDir,
                                                                  std::to_string(user.id) + "=" + step.state, &error),
              0);
    // Read before the upload, so the step proves that the command took effect and not only that
    // the upload ended in the right state.
    EXPECT_EQ(call(user, "getMyAccountBindings").data()["video_certificate"]["status"], step.state);
    const Reply again =
        upload(user, "updateVideoCertificate", {}, {{"file", {kMp4 + std::to_string(++n), "v.mp4", "video/mpeg"}}});
    EXPECT_EQ(again.status, step.status) << again.body.dump();
    if (step.status != 200) {
      EXPECT_EQ(again.errorCode(), "already_approved");
    }
    // One file in both steps: the accepted video has replaced the earlier one, and the one
    // answered with 409 has left nothing behind.
    EXPECT_EQ(storedFiles(), 1u);
    EXPECT_EQ(call(user, "getMyAccountBindings").data()["video_certificate"]["status"], step.after);
  }
}

TEST_F(VipVideoCertificateTest, RealNamePhotosAreServedOnlyAtTheirSignedAddresses) {
  start();
  const auto user = signInByPhone("13800138014");
  // Before a submission the picture keys are absent altogether, not present with an empty address.
  EXPECT_FALSE(call(user, "getMyAccountBindings").data()["certificate"].contains("credential_front_media"));
  const std::map<std::string, std::string> form = {
      {"realname", "张三丰"}, {"credential_type", "id_card"}, {"credential_identifier", "110105194912310021"}};
  // The back differs from the front, so the fetches below would notice if the two sides were
  // swapped.
  const Reply accepted = upload(user, "updateCertificate", form,
                                {{"credential_front_file", picture()},
                                 {"credential_back_file", picture(kJpeg2)},
                                 {"credential_handhold_file", picture()}});
  ASSERT_EQ(accepted.status, 200) << accepted.body.dump();
  const json certificate = call(user, "getMyAccountBindings").data()["certificate"];
  const std::string front = certificate["credential_front_media"]["url"];
  const std::string back = certificate["credential_back_media"]["url"];
  EXPECT_EQ(fetch(front), kJpeg);
  EXPECT_EQ(fetch(back), kJpeg2);
  EXPECT_EQ(fetch(certificate["credential_handhold_media"]["url"]), kJpeg);
  // Another user's number or another photo under the same signature is refused.
  std::string forged = back;
  // Swaps only the ten characters of "/back.jpeg" and keeps the rest, signature included. The
  // front picture does exist, so the refusal cannot come from a missing file. Were the name not
  // found, replace() would throw and fail the test.
  forged.replace(forged.find("/back.jpeg"), 10, "/front.jpeg");
  EXPECT_EQ(fetch(forged), std::nullopt);
  forged = front;
  // "/certificates/" is 14 characters long, so at points to the first digit of the user's number,
  // which follows it directly in the address.
  const auto at = forged.find("/certificates/") + 14;
  forged.replace(at, std::to_string(user.id).size(), std::to_string(user.id + 1));
  EXPECT_EQ(fetch(forged), std::nullopt);
}

}  // namespace
}  // namespace servertest

namespace servertest {
namespace {

// A VIP application and a video certificate are sent rarely: ten an hour each, the next
// refused with 429 and a message the user can read; the earlier files of the replaced
// submissions are gone, and the next hour takes them again.
TEST_F(VipVideoCertificateTest, TheEleventhSubmissionInAnHourIsRefused) {
  start();
  const auto user = signInByPhone("13800138021");
  struct Row {
    const char* operation;
    std::map<std::string, std::string> fields;
    std::map<std::string, File> files;
    const char* code;
  };
  const Row rows[] = {
      {"updateVIP", {{"bio", "独立音乐人"}}, {{"credential_file1", picture()}}, "too_many_applications"},
      {"updateVideoCertificate", {}, {{"file", {kMp4, "video.mp4", "video/mp4"}}}, "too_many_videos"},
  };
  // Each operation has its own count: the video row gets its ten acceptances although the VIP row
  // has just used up its limit.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    for (int i = 0; i < 10; ++i) {
      const Reply sent = upload(user, row.operation, row.fields, row.files);
      ASSERT_EQ(sent.status, 200) << i << " " << sent.body.dump();
    }
    const Reply refused = upload(user, row.operation, row.fields, row.files);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.errorCode(), row.code);
    EXPECT_EQ(refused.errorMessage(), "提交过于频繁，请稍后再试");
  }
  // Twenty accepted submissions leave two files, and the two refused ones have added none.
  EXPECT_EQ(storedFiles(), 2u) << "one picture and one video: the replaced ones are gone";
  // Moves the test's clock on by one hour (3,600,000 ms) instead of waiting. The session must
  // still be valid after it.
  advanceMs(3'600'000);
  for (const auto& row : rows) EXPECT_EQ(upload(user, row.operation, row.fields, row.files).status, 200) << row.operation;
  EXPECT_EQ(storedFiles(), 2u);
}

}  // namespace
}  // namespace servertest
