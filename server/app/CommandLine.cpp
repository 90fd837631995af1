/*
 * Turns the argument list into a CommandLine value and then fills what was left open from the
 * environment. parse walks the arguments once, overwriting the struct's defaults as it goes, and
 * gives up at the first bad one with a message in error. applyEnvironment belongs after it,
 * because it takes an empty dataDir and an unset configPath to mean that the option was not given.
 * The values of the development commands are carried along as plain text and not examined here.
 */
#include "server/app/CommandLine.h"

#include <cstdlib>
#include <filesystem>

namespace kwlserver {

namespace {

// The length check comes before std::stoi so that the conversion cannot overflow: five digits
// reach at most 99999, which the range check then refuses. A sign, space or letter fails the digit
// check, while "0" and "00080" pass as 0 and 80.
std::optional<int> portOf(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return port;
}

// Makes an unset variable look like an empty one, so that applyEnvironment can test both with
// empty().
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments, std::string* error) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Takes the argument after the option and moves the loop's index onto it, so that the next
    // round does not read it as an option. For {"--port", "9000"} i goes from 0 to 1 here and to 2
    // in the loop. A missing or empty value fails before out is touched.
    auto value = [&](std::string* out) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        if (error) *error = a + " needs a value";
        return false;
      }
      *out = arguments[++i];
      return true;
    };
    std::string text;
    if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so an unknown option later in the list still fails the whole
      // call.
      line.help = true;
    } else if (a == "--port" || a == "--test-port") {
      if (!value(&text)) return std::nullopt;
      auto port = portOf(text);
      if (!port) {
        // a still names the option here, because the reference was bound before value moved the
        // index.
        if (error) *error = a + " wants a port from 0 to 65535, not \"" + text + "\"";
        return std::nullopt;
      }
      (a == "--port" ? line.port : line.testPort) = *port;
    } else if (a == "--chat-port") {
      if (!value(&text)) return std::nullopt;
      auto port = portOf(text);
      if (!port) {
        if (error) *error = a + " wants a port from 0 to 65535, not \"" + text + "\"";
        return std::nullopt;
      }
      // Being optional, chatPort keeps "not given" apart from an explicit 0.
      line.chatPort = *port;
    } else if (a == "--data") {
      // Written straight into the field. Since value refuses an empty argument, an empty dataDir
      // after parsing can only mean that the option was absent.
      if (!value(&line.dataDir)) return std::nullopt;
    } else if (a == "--config") {
      if (!value(&text)) return std::nullopt;
      line.configPath = text;
    } else if (a == "--set-real-name") {
      if (!value(&text)) return std::nullopt;
      // Kept whole, for example "42=approved"; splitting and checking it is left to whoever runs
      // the command.
      line.setRealName = text;
    } else if (a == "--set-vip") {
      if (!value(&text)) return std::nullopt;
      line.setVip = text;
    } else if (a == "--set-video-certificate") {
      if (!value(&text)) return std::nullopt;
      line.setVideoCertificate = text;
    } else if (a == "--set-room-admin") {
      if (!value(&text)) return std::nullopt;
      line.setRoomAdmin = text;
    } else if (a == "--set-agent") {
      if (!value(&text)) return std::nullopt;
      line.setAgent = text;
    } else if (a == "--oauth-peer") {
      line.oauthPeer = true;
    } else if (a == "--payment-sandbox") {
      line.paymentSandbox = true;
    } else if (a == "--edge-of") {
      if (!value(&text)) return std::nullopt;
      // rfind with position 0 looks at the start of the text only, which makes it a prefix test.
      // "localhost:8480" is refused for want of a scheme; what follows the scheme is not checked.
      if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0 && text.rfind("rtmp://", 0) != 0) {
        if (error) *error = a + " wants an http:// or rtmp:// origin, not \"" + text + "\"";
        return std::nullopt;
      }
      line.edgeOf = text;
    } else if (a == "--sms-outbox") {
      if (!value(&text)) return std::nullopt;
      line.smsOutbox = text;
    } else {
      if (error) *error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
  }
  // Compared after the loop because the defaults count too: "--port 8481" alone fails against the
  // default test port. Two zeros may be equal, since each asks for a free port of its own.
  if (line.port != 0 && line.port == line.testPort) {
    if (error) *error = "--port and --test-port must differ";
    return std::nullopt;
  }
  return line;
}

void CommandLine::applyEnvironment() {
  const std::string home = environment("HOME");
  if (dataDir.empty()) {
    const std::string xdg = environment("XDG_DATA_HOME");
    dataDir = (xdg.empty() ? home + "/.local/share" : xdg) + "/kwl-server";
  }
  // A path given with --config is kept even if no such file exists; only the default location is
  // tested first.
  if (!configPath) {
    const std::string xdg = environment("XDG_CONFIG_HOME");
    const std::string path = (xdg.empty() ? home + "/.config" : xdg) + "/kwl-server/config.json";
    std::error_code ec;
    // The error_code form returns false for a path that cannot be examined instead of throwing,
    // and configPath then stays unset.
    if (std::filesystem::is_regular_file(path, ec)) configPath = path;
  }
}

// Plain text that nothing ties to parse or to the defaults in the struct, so a change of an option
// or a default port has to be repeated here.
std::string CommandLine::usage() {
  return "usage: kwl-server [--port N] [--test-port N] [--chat-port N] [--data DIR] [--config FILE]\n"
         "                  [--sms-outbox FILE] [--oauth-peer] [--payment-sandbox]\n"
         "\n"
         "The local back end of kwl: the API under /api/v4/ (signed JSON POSTs), an RTMP\n"
         "ingest (nginx) and HTTP-FLV playback at /live/<id>.flv, on 127.0.0.1.\n"
         "\n"
         "  --port N       the production origin's port (default 8480; 0: a free port)\n"
         "  --test-port N  the test origin's port, same data (default 8481; 0: a free port)\n"
         "  --data DIR     database, log and ingest files (default $XDG_DATA_HOME/kwl-server,\n"
         "                 else ~/.local/share/kwl-server)\n"
         "  --config FILE  settings over the built-in ones (default\n"
         "                 $XDG_CONFIG_HOME/kwl-server/config.json when it exists); see\n"
         "                 resources/server/defaults.json for the keys\n"
         "\n"
         "  --sms-outbox FILE  development only: append each SMS code to FILE (mode 0600) as\n"
         "                 \"+86 13800138000 123456\"; there is no SMS gateway, and without\n"
         "                 this option (or \"sms_outbox\" in the configuration) no code leaves\n"
         "                 the server, not even in its log\n"
         "  --oauth-peer   development only: serve the social networks' OAuth endpoints for\n"
         "                 the configuration's social test accounts under /dev/oauth/wechat\n"
         "                 and /dev/oauth/weibo (WeChat app secrets: \"social\": {\"wechat\":\n"
         "                 {\"app_secrets\": {...}}}; Weibo: the account's \"refresh_token\")\n"
         "  --payment-sandbox  development only: serve the in-app store's and the payment\n"
         "                 aggregator's stand-ins (/store/v1/products, /store/v1/charge,\n"
         "                 /pay/v1/sandbox/pay), which make gold bars without money; without\n"
         "                 it the server refuses to start while \"store_receipt_key\" or\n"
         "                 \"payment_notify_key\" is the built-in development value\n"
         "  --edge-of ORIGIN  run as an edge of ORIGIN (http://host:port of another kwl-server,\n"
         "                 or rtmp://host:port/app): serve only GET /live/<id>.flv, each\n"
         "                 broadcast read once from ORIGIN and shared by this edge's viewers\n"
         "\n"
         "Phone sign-in: read the code in the SMS outbox, or set one code for all with\n"
         "\"sms_code\" in the configuration.\n"
         "\n"
         "Development command (runs beside a running server, on the same --data, and exits):\n"
         "  --set-real-name USER_ID=STATE  set the review state of the user's submitted\n"
         "                 real-name certificate: unapproved, waiting, approved or failed\n"
         "                 (\"real_name_required\": true in the configuration makes the\n"
         "                 record button ask for it)\n"
         "  --set-vip USER_ID=STATE  the same for a VIP application: unapproved, waiting\n"
         "                 or approved\n"
         "  --set-video-certificate USER_ID=STATE  the same for an uploaded video\n"
         "                 certificate: unapproved, waiting, approved or failed\n"
         "  --set-room-admin USER_ID=on|off  make the user a room administrator (who may\n"
         "                 stop or warn any live room and ban its broadcaster), or not\n"
         "  --set-agent USER_ID=on|off  make the user an agent (who may invite broadcasters\n"
         "                 to a team and set their revenue share), or not\n";
}

}  // namespace kwlserver
