// A room member at a steady rate: a comment every 2 s, a like every second, a gift every
// 3 s (every other one a vote for an option of the room's current vote, when there is one).
// Each gift carries its own request identifier and is sent again with the same identifier
// until the server answers (the server charges one identifier once), so the actor's count of
// bars spent is exact. Waits for the conductor's "go" on standard input (its account is
// funded then). Prints:
//   comment-ok <body> <room>         the server took the comment
//   comment-refused <body> <error>   the sender was shown an error
//   gift-ok <bars> <vote option or 0>
//   gift-refused <error>             refused by the server (no charge)
//   totals <bars spent> <bars for votes> <gifts> <unresolved gifts>
#include <unistd.h>

#include "bench/soak/SoakClient.h"
#include "bench/soak/SoakRoles.h"

namespace soak {

namespace {

// The current vote's option identifiers in the broadcast, when one is running.
std::vector<std::int64_t> voteOptions(SoakClient& client, std::int64_t room) {
  const CallResult read = client.call("readBroadcast", {{"broadcast_id", room}}, std::chrono::seconds(5));
  std::vector<std::int64_t> out;
  const foundation::Value* vote = foundation::findPath(read.reply, "data.broadcast.vote");
  if (!vote || !vote->is_object()) return out;
  const auto options = vote->find("vote_options");
  if (options == vote->end() || !options->is_array()) return out;
  for (const auto& o : *options) {
    if (o.is_object() && o.contains("id") && o["id"].is_number_integer()) out.push_back(o["id"].get<std::int64_t>());
  }
  return out;
}

}  // namespace

int runActor(int argc, char** argv) {
  SoakClient client(option(argc, argv, "folder"), option(argc, argv, "origin"));
  const std::string name = option(argc, argv, "name", "a");
  if (!client.signIn(option(argc, argv, "phone"), option(argc, argv, "outbox"))) {
    emit("error", "sign-in failed");
    return 1;
  }
  emit("signed-in", std::to_string(client.userId()));
  // The conductor funds the account, then writes a line.
  char go = 0;
  if (read(STDIN_FILENO, &go, 1) <= 0) return 1;
  const std::int64_t room = std::stoll(option(argc, argv, "room", "0"));

  long comments = 0, gifts = 0, unresolved = 0;
  std::int64_t spent = 0, votedBars = 0;
  std::int64_t nextComment = monotonicMs(), nextLike = monotonicMs(), nextGift = monotonicMs() + 1500;
  std::vector<std::int64_t> options;
  std::int64_t optionsReadAt = 0;
  while (!SoakClient::finishRequested()) {
    SoakClient::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    const std::int64_t now = monotonicMs();
    if (now >= nextComment) {
      nextComment = now + 2000;
      const std::string body = "soak-" + name + "-" + std::to_string(++comments);
      const CallResult r =
          client.call("commentOnBroadcast", {{"broadcast_id", room}, {"body", body}, {"type", "text"}}, std::chrono::seconds(10));
      if (r.ok) {
        emit("comment-ok", body + " " + std::to_string(room));
      } else {
        emit("comment-refused", body + " " + r.error.substr(0, 80));
      }
    }
    if (now >= nextLike) {
      nextLike = now + 1000;
      client.call("likeBroadcast", {{"broadcast_id", room}, {"n_likes", 1}}, std::chrono::seconds(5));
    }
    if (now >= nextGift) {
      nextGift = now + 3000;
      ++gifts;
      if (now - optionsReadAt > 20'000) {
        options = voteOptions(client, room);
        optionsReadAt = now;
      }
      foundation::Value body = {{"broadcast_id", room},
                                {"sponsor_products", foundation::Value::array({{{"sponsor_product_id", 2}, {"n_sponsor_products", 1}}})},
                                {"request_id", name + "-gift-" + std::to_string(gifts)}};
      std::int64_t option = 0;
      if (gifts % 2 == 0 && !options.empty()) {
        option = options[static_cast<std::size_t>(gifts / 2) % options.size()];
        body["vote_option_id"] = option;
      }
      // The same request until the server answers it, for at most two minutes.
      bool resolved = false;
      const std::int64_t giveUpAt = now + 120'000;
      while (!resolved && monotonicMs() < giveUpAt) {
        const CallResult r = client.call("bulkSponsorBroadcast", body, std::chrono::seconds(10));
        if (r.ok) {
          const foundation::Value* bars = foundation::findPath(r.reply, "data.n_bars_spent");
          const std::int64_t n = bars && bars->is_number_integer() ? bars->get<std::int64_t>() : 0;
          spent += n;
          if (option) votedBars += n;
          emit("gift-ok", std::to_string(n) + " " + std::to_string(option));
          resolved = true;
        } else if (r.error.rfind("HTTP 4", 0) == 0 && r.error.rfind("HTTP 401", 0) != 0) {
          emit("gift-refused", r.error.substr(0, 80));
          if (r.error.find("vote") != std::string::npos) optionsReadAt = 0;
          resolved = true;
        } else {
          SoakClient::pumpUntil([] { return false; }, std::chrono::seconds(1));
        }
      }
      if (!resolved) ++unresolved;
    }
  }
  emit("totals", std::to_string(spent) + " " + std::to_string(votedBars) + " " + std::to_string(gifts) + " " +
                     std::to_string(unresolved));
  return 0;
}

}  // namespace soak
