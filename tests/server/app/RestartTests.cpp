// The program itself: state survives a restart (sessions, broadcasts, comments, balances),
// both origins serve the same data, and a database from a newer server is refused.
#include <gtest/gtest.h>
#include <httplib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/server/ServerTestSupport.h"
#include "tests/support/SignatureCheck.h"

namespace servertest {
namespace {

// Runs the real server binary as a child process, stops it and starts it again on the same data
// folder, then checks over HTTP and in the files what has survived. ServerProcess owns the child:
// waitUntilListening() has to succeed before origin() and testOrigin() hold an address, and
// terminate() or exitStatus() collects the exit status. Both sides use wall-clock time, because
// the child cannot share a test clock. Tests that expect a refusal read the reason from the
// child's standard error.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// kwl-server as a child process on free ports.
class ServerProcess {
 public:
  // A failed pipe() or fork() leaves pid_ at -1; the failure then shows as false from
  // waitUntilListening() or -1 from exitStatus().
  ServerProcess(const std::string& dataDir, const std::string& configPath) {
    int out[2];
    if (pipe(out) != 0) return;
    // Lies beside the data folder, not in it, so it can be created before that folder exists. It
    // is opened for appending, so a second process on the same folder adds to the first one's
    // text.
    errPath_ = dataDir + ".stderr";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      close(out[0]);
      // Port 0 lets the system pick a free port, which the start-up line then reports. The cast is
      // needed because execl takes variable arguments and must find a real null pointer at their
      // end.
      execl(KWL_SERVER_BINARY, KWL_SERVER_BINARY, "--port", "0", "--test-port", "0", "--data", dataDir.c_str(),
            "--config", configPath.c_str(), "--payment-sandbox", static_cast<char*>(nullptr));
      // Reached only when the program could not be run. _exit() skips the exit handlers and stream
      // buffers copied from the test process.
      _exit(127);
    }
    // The parent must give up its writing end: while it is open, read() would not report the end
    // of the output when the child dies, and the wait would last until its deadline.
    close(out[1]);
    out_ = out[0];
  }
  // Ends a child that a failed assertion left running and reaps it. After a collected exit pid_ is
  // -1, so no signal can reach a process that has been given the same number since.
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads the start-up line (bounded); false when the program ended or said nothing.
  bool waitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    std::smatch match;
    // The closing parenthesis is part of the pattern, so a port number cut off in the middle of a
    // read cannot match.
    const std::regex line("listening on http://127\\.0\\.0\\.1:([0-9]+) \\(test origin http://127\\.0\\.0\\.1:([0-9]+)\\)");
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // Waits in slices of 200 ms, so the deadline is checked even while the program stays silent.
      if (::poll(&p, 1, 200) > 0) {
        char buffer[512];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        // Output is collected across reads because the line may arrive in pieces.
        text.append(buffer, static_cast<std::size_t>(n));
        if (std::regex_search(text, match, line)) {
          origin_ = "http://127.0.0.1:" + match[1].str();
          testOrigin_ = "http://127.0.0.1:" + match[2].str();
          return true;
        }
      }
    }
    return false;
  }

  // SIGTERM, then the exit status (bounded); -1 when it did not end.
  int terminate() { return stopWith(SIGTERM); }
  // The exit status of a program that ends by itself (bounded).
  int exitStatus() { return stopWith(0); }

  const std::string& origin() const { return origin_; }
  const std::string& testOrigin() const { return testOrigin_; }
  std::string stderrText() const {
    std::ifstream in(errPath_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // Signal 0 stands for sending nothing and just waiting. If the child does not end within 30 s
  // the result is -1 and pid_ is kept, so the destructor still kills it.
  int stopWith(int signal) {
    if (pid_ <= 0) return -1;
    if (signal) kill(pid_, signal);
    // A process descriptor becomes readable when the child ends.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) return -1;
    pollfd p{pidfd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 30000);
    close(pidfd);
    int status = 0;
    if (ready <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    // Death by a signal is reported as 128 plus its number: a child killed by SIGTERM (15) gives
    // 143. A result of 0 from terminate() therefore means the program handled the signal and
    // exited by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string origin_, testOrigin_, errPath_;
};

class RestartTest : public ::testing::Test {
 protected:
  RestartTest() {
    data_ = folder_.path() + "/data";
    config_ = folder_.path() + "/config.json";
    // A fixed code lets the tests sign in without a real message, and the 40 starting bars are
    // what the spent bar is later counted against. The stream is a temporary, so the file is
    // complete before a server starts.
    std::ofstream(config_) << R"({"sms_code": "246810", "initial_bars": 40, "sms_code_interval_seconds": 0})";
  }
  TempFolder folder_;
  std::string data_, config_;
};

TEST_F(RestartTest, StateSurvivesARestartOfTheProgram) {
  std::string sessionKey;
  std::int64_t userId = 0, broadcastId = 0;
  {
    // The block ends the first process before the second opens the same data folder.
    ServerProcess server(data_, config_);
    ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
    ApiClient api(server.origin(), wallMs);
    const json phone = {{"calling_code", "86"}, {"line_number", "13700000001"}, {"code", "246810"}};
    ASSERT_EQ(api.post("sendVerificationCode", phone).status, 200);
    const Reply login = api.post("login", phone);
    ASSERT_EQ(login.status, 200) << login.text;
    sessionKey = login.data()["session_key"].get<std::string>();
    userId = login.data()["me"]["id"].get<std::int64_t>();
    RequestOptions as;
    as.sessionKey = sessionKey;
    const Reply created = api.post("createBroadcast", json::object(), as);
    ASSERT_EQ(created.status, 200);
    broadcastId = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(api.post("startBroadcast", {{"broadcast_id", broadcastId}}, as).status, 200);
    // A comment of type "charge" costs one bar, so the 40 from the configuration must read 39
    // after the restart.
    ASSERT_EQ(api.post("commentOnBroadcast", {{"broadcast_id", broadcastId}, {"body", "still here"}, {"type", "charge"}}, as).status,
              200);
    EXPECT_EQ(server.terminate(), 0) << server.stderrText();
  }

  ServerProcess server(data_, config_);
  ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
  // The session key from the first process is used on both origins of the second, without signing
  // in again.
  for (const std::string& origin : {server.origin(), server.testOrigin()}) {
    SCOPED_TRACE(origin);
    ApiClient api(origin, wallMs);
    RequestOptions as;
    as.sessionKey = sessionKey;
    const Reply me = api.post("readMe", json::object(), as);
    ASSERT_EQ(me.status, 200) << me.text;
    EXPECT_EQ(me.data()["me"]["id"], userId);
    EXPECT_EQ(me.data()["me"]["n_bars"], 39) << "the paid comment's bar stays spent";
    const Reply room = api.post("getBroadcastActivities", {{"broadcast_id", broadcastId}}, as);
    ASSERT_EQ(room.status, 200);
    ASSERT_EQ(room.data()["comments"].size(), 1u);
    EXPECT_EQ(room.data()["comments"][0]["body"], "still here");
    EXPECT_EQ(room.data()["broadcast"]["is_live"], true);
  }
  EXPECT_EQ(server.terminate(), 0);
  // Read after the program has ended, so the log is complete.
  std::ifstream log(data_ + "/server.log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(text.find(sessionKey), std::string::npos) << "the session key reached the log";
}

// A real-name picture's address handed out before a restart still shows the picture after
// it: the key signing it is kept in the data folder (this user's only) and made only once.
TEST_F(RestartTest, ARealNamePictureAddressOutlivesARestart) {
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'r') + std::string("\xFF\xD9", 2);
  std::string front, key;
  {
    ServerProcess server(data_, config_);
    ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
    ApiClient api(server.origin(), wallMs);
    const SignedInUser user = signInWithFixedCode(api, "13700000002", "246810");
    const std::string path = "/api/v4/updateCertificate";
    const std::string timestamp = std::to_string(wallMs() / 1000);
    httplib::Headers headers = {{"X-KWL-APP-IDENTIFIER", kAppIdentifier},
                                {"X-KWL-AUTH-TIMESTAMP", timestamp},
                                {"X-KWL-AUTH-SIGNATURE", kwltest::opensslSignature(kDevelopmentKey, path + timestamp)}};
    httplib::MultipartFormDataItems items = {{"session_key", user.sessionKey, "", ""},
                                             {"realname", "张三丰", "", ""},
                                             {"credential_type", "id_card", "", ""},
                                             {"credential_identifier", "110105194912310021", "", ""}};
    for (const char* part : {"credential_front_file", "credential_back_file", "credential_handhold_file"}) {
      items.push_back({part, jpeg, "image.jpeg", "image/jpeg"});
    }
    httplib::Client client(server.origin());
    const auto uploaded = client.Post(path.c_str(), headers, items);
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    RequestOptions as;
    as.sessionKey = user.sessionKey;
    front = api.post("getMyAccountBindings", json::object(), as).data()["certificate"]["credential_front_media"]["url"];
    ASSERT_EQ(front.rfind(server.origin(), 0), 0u) << front;
    // The next process listens on another free port, so only the path with its signature is kept
    // and later asked of the new origin.
    front = front.substr(server.origin().size());
    ASSERT_EQ(client.Get(front.c_str())->status, 200);
    // The key is 64 characters of text, and its file is open to the owner only.
    std::ifstream(data_ + "/server.key") >> key;
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(std::filesystem::status(data_ + "/server.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(server.terminate(), 0) << server.stderrText();
  }
  ServerProcess server(data_, config_);
  ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
  httplib::Client client(server.origin());
  const auto again = client.Get(front.c_str());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200) << "the address given before the restart";
  EXPECT_EQ(again->body, jpeg);
  std::string keyAfter;
  std::ifstream(data_ + "/server.key") >> keyAfter;
  EXPECT_EQ(keyAfter, key) << "made once";
}

TEST_F(RestartTest, ADatabaseOfANewerServerIsRefused) {
  {
    ServerProcess server(data_, config_);
    ASSERT_TRUE(server.waitUntilListening()) << server.stderrText();
    // The first run creates the database; it must have ended before the test opens the file and
    // changes it.
    ASSERT_EQ(server.terminate(), 0) << server.stderrText();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_ + "/kwl-server.sqlite").c_str(), &db), SQLITE_OK);
  // Raises the stored schema number to 99, so the database looks like that of a later server.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  ServerProcess server(data_, config_);
  // Returns as soon as the program closes its output by ending, without using up the 30 s.
  EXPECT_FALSE(server.waitUntilListening());
  EXPECT_EQ(server.exitStatus(), 1);
  EXPECT_NE(server.stderrText().find("newer than this server"), std::string::npos) << server.stderrText();
}


// A configuration path that is no configuration file ends the program at once, with the
// reason: the server neither waits on a FIFO with no writer nor reads a device or a huge
// file whole. exitStatus() waits 30 s at most.
TEST_F(RestartTest, AConfigurationThatIsNoFileIsRefusedAtOnceWithItsReason) {
  const std::string fifo = folder_.path() + "/fifo.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = folder_.path() + "/huge.json";
  {
    // The inner block closes the stream before the file is resized.
    std::ofstream(huge) << "{}";
  }
  // 3 GiB, far above the limit of 1048576 bytes. The ull suffix is needed because 3 << 30 does not
  // fit in an int.
  std::filesystem::resize_file(huge, 3ull << 30);  // sparse: takes no disk
  const std::string broken = folder_.path() + "/broken.json";
  std::ofstream(broken) << R"({"sms_code": )";
  const std::pair<std::string, const char*> rows[] = {
      {"/dev/zero", "is a character device"},
      {fifo, "is a FIFO"},
      {folder_.path(), "is a directory"},
      {huge, "is larger than the 1048576 bytes"},
      {broken, "not valid JSON"},
      {folder_.path() + "/missing.json", "cannot be opened: No such file or directory"},
  };
  for (const auto& [path, reason] : rows) {
    SCOPED_TRACE(path);
    // Uses a data folder name of its own, so its error text goes to the "-refused.stderr" file
    // removed at the end of each row.
    ServerProcess server(data_ + "-refused", path);
    EXPECT_EQ(server.exitStatus(), 1) << "the program did not end by itself within 30 s";
    const std::string said = server.stderrText();
    // The message must give the path as well as the reason, for example "configuration /dev/zero:
    // is a character device".
    EXPECT_NE(said.find("configuration " + path + ": " + reason), std::string::npos) << said;
    // The error file is appended to, so without this the next row would also read this row's
    // message.
    std::filesystem::remove(data_ + "-refused.stderr");
  }
}

}  // namespace
}  // namespace servertest
