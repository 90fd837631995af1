#include "tests/server/ServerTestSupport.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/SignatureCheck.h"

namespace servertest {

void allowSlowAnswers(httplib::Client& client) {
  client.set_connection_timeout(std::chrono::seconds(60));
  client.set_read_timeout(std::chrono::seconds(60));
  client.set_write_timeout(std::chrono::seconds(60));
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kwl-server-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string Reply::errorMessage() const {
  const json* m = body.is_object() && body.contains("meta") ? &body["meta"] : nullptr;
  return m && (*m)["error_message"].is_string() ? (*m)["error_message"].get<std::string>() : std::string();
}

std::string Reply::errorCode() const {
  const json* m = body.is_object() && body.contains("meta") ? &body["meta"] : nullptr;
  return m && m->contains("error_code") && (*m)["error_code"].is_string() ? (*m)["error_code"].get<std::string>()
                                                                          : std::string();
}

ApiClient::ApiClient(std::string origin, std::function<std::int64_t()> clockMs)
    : origin_(std::move(origin)), clockMs_(std::move(clockMs)) {}

Reply ApiClient::post(const std::string& operation, json body, const RequestOptions& options) const {
  if (options.sessionKey) body["session_key"] = *options.sessionKey;
  return postText(operation, body.dump(), options);
}

Reply ApiClient::postText(const std::string& operation, const std::string& bodyText, const RequestOptions& options) const {
  const std::string path = "/api/v4/" + operation;
  httplib::Headers headers = {{"X-KWL-APP-IDENTIFIER", kAppIdentifier}, {"X-KWL-DEVICE-PLATFORM", "ios"}};
  if (options.sign) {
    const std::string timestamp = std::to_string(options.timestamp.value_or(clockMs_() / 1000));
    const std::string signedText = options.signedBody.value_or(bodyText);
    kwltest::FakeRequest request;
    request.body = signedText;
    const std::string signature =
        kwltest::opensslSignature(options.key, path + kwltest::signedBodyText(request) + timestamp);
    headers.emplace("X-KWL-AUTH-TIMESTAMP", timestamp);
    headers.emplace("X-KWL-AUTH-SIGNATURE", signature);
  }
  headers.insert(options.headers.begin(), options.headers.end());
  httplib::Client client(origin_);
  if (!options.sourceAddress.empty()) client.set_interface(options.sourceAddress);
  allowSlowAnswers(client);
  auto result = client.Post((path + (options.query.empty() ? "" : "?" + options.query)).c_str(), headers, bodyText,
                            "application/json");
  Reply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.text = result->body;
  reply.body = json::parse(result->body, nullptr, false);
  if (reply.body.is_discarded()) reply.body = nullptr;
  return reply;
}

ServerFixture::ServerFixture()
    : clock_(std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count()) {
  options_.dataDir = folder_.path() + "/data";
  options_.config.smsOutbox = folder_.path() + "/sms-outbox";
  options_.port = 0;
  options_.testPort = 0;
  options_.startIngest = false;
  options_.startChat = false;
  options_.paymentSandbox = true;  // the store and payment stand-ins, on the built-in keys
  // Tests sign users in again within a minute; the tests of these limits set them back.
  options_.config.smsCodeIntervalSeconds = 0;
  options_.config.smsCodesPerNumberPerHour = 1000;
  options_.config.smsCodesPerAddressPerHour = 100000;
  options_.logToStderr = false;
  options_.clock = [this] { return clock_.load(); };
  options_.logSink = [this](const std::string& line) {
    std::lock_guard lock(logMutex_);
    log_.push_back(line);
  };
}

ServerFixture::~ServerFixture() { stop(); }

void ServerFixture::start() {
  app_ = std::make_unique<kwlserver::ServerApp>(options_);
  std::string error;
  ASSERT_TRUE(app_->start(&error)) << error;
  api_ = std::make_unique<ApiClient>(app_->origin(), [this] { return clock_.load(); });
}

void ServerFixture::stop() {
  if (app_) app_->stop();
  app_.reset();
}

std::vector<std::string> ServerFixture::logLines() const {
  std::lock_guard lock(logMutex_);
  return log_;
}

bool ServerFixture::logHas(const std::string& text) const {
  for (const auto& line : logLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> ServerFixture::codeFromOutbox(const std::string& callingCode,
                                                          const std::string& lineNumber) const {
  const std::string prefix = "+" + callingCode + " " + lineNumber + " ";
  std::optional<std::string> code;
  std::ifstream in(options_.config.smsOutbox.value_or(""));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) code = line.substr(prefix.size());
  }
  return code;
}

kwlserver::ServerAppOptions inProcessOptions(const std::string& dataDir, std::function<std::int64_t()> clockMs) {
  kwlserver::ServerAppOptions options;
  options.dataDir = dataDir;
  options.port = 0;
  options.testPort = 0;
  options.logToStderr = false;
  options.startChat = false;
  options.paymentSandbox = true;  // the store and payment stand-ins, on the built-in keys
  // The program's suites sign many users in and out again from one address within a minute.
  options.config.smsCodeIntervalSeconds = 0;
  options.config.smsCodesPerNumberPerHour = 1000;
  options.config.smsCodesPerAddressPerHour = 100000;
  options.clock = std::move(clockMs);
  options.config.fixedSmsCode = kFixedSmsCode;
  return options;
}

SignedInUser signInWithFixedCode(const ApiClient& api, const std::string& lineNumber, const std::string& code) {
  SignedInUser user;
  const json phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  EXPECT_EQ(api.post("sendVerificationCode", phone).status, 200);
  json login = phone;
  login["code"] = code;
  const Reply reply = api.post("login", login);
  EXPECT_EQ(reply.status, 200) << reply.text;
  if (reply.status == 200) {
    user.id = reply.data()["me"]["id"].get<std::int64_t>();
    user.sessionKey = reply.data()["session_key"].get<std::string>();
  }
  return user;
}

std::string clientConfigurationFor(const std::string& origin) {
  return json{{"variants", {{"com.qtx.qtx", {{"APISecretKey", kDevelopmentKey}}}}},
              {"servers", {{"domestic", {{"production", origin + "/"}, {"test", origin}}}}}}
      .dump();
}

SignedInUser ServerFixture::signInByPhone(const std::string& lineNumber) {
  SignedInUser user;
  const json phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
  EXPECT_EQ(api().post("sendVerificationCode", phone).status, 200);
  const auto code = codeFromOutbox("86", lineNumber);
  EXPECT_TRUE(code.has_value()) << "no code in the SMS outbox";
  json login = phone;
  login["code"] = code.value_or("");
  const Reply reply = api().post("login", login);
  EXPECT_EQ(reply.status, 200) << reply.text;
  if (reply.status == 200) {
    user.id = reply.data()["me"]["id"].get<std::int64_t>();
    user.sessionKey = reply.data()["session_key"].get<std::string>();
  }
  return user;
}

Reply ServerFixture::call(const SignedInUser& user, const std::string& operation, json body) {
  RequestOptions options;
  options.sessionKey = user.sessionKey;
  return api().post(operation, std::move(body), options);
}

}  // namespace servertest
