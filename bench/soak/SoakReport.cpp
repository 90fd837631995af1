#include "bench/soak/SoakReport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "server/core/Database.h"

namespace soak {

namespace {

constexpr std::int64_t kRecoveryLimitMs = 60'000;  // later than this: never recovered
constexpr std::int64_t kRecoveryGoalMs = 10'000;
// A viewer in the room from this long before a comment was taken to this long after must
// have shown it.
constexpr std::int64_t kCommentBeforeMs = 3000, kCommentAfterMs = 25'000;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5));
  return v[i];
}

std::vector<std::int64_t> timesOf(const ClientLog& c, const std::string& event) {
  std::vector<std::int64_t> out;
  for (const auto& e : c.events) {
    if (e.name == event) out.push_back(e.ms);
  }
  return out;
}

}  // namespace

std::int64_t steadyFrom(const std::vector<std::int64_t>& times, std::int64_t fromMs, std::int64_t untilMs,
                        std::int64_t maxGapMs, std::int64_t spanMs) {
  auto it = std::lower_bound(times.begin(), times.end(), fromMs);
  while (it != times.end() && *it < untilMs) {
    auto run = it;
    while (run + 1 != times.end() && *(run + 1) - *run <= maxGapMs) {
      ++run;
      if (*run - *it >= spanMs) return *it;
    }
    it = run + 1;
  }
  return -1;
}

bool printReport(const SoakInput& in, kwlserver::Database& db) {
  bool ok = true;
  auto fail = [&](const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    ok = false;
  };
  for (const auto& p : in.problems) fail(p);

  // ---- processes: every client ended by itself when asked ----
  for (const auto& c : in.clients) {
    if (!c.exited) continue;
    if (WIFSIGNALED(c.exitStatus)) fail(c.name + " ended by signal " + std::to_string(WTERMSIG(c.exitStatus)));
    else if (WEXITSTATUS(c.exitStatus) != 0) fail(c.name + " exited with status " + std::to_string(WEXITSTATUS(c.exitStatus)));
    bool finished = false;
    for (const auto& e : c.events) finished = finished || e.name == "done" || e.name == "totals" || e.name == "stopped";
    if (!finished) fail(c.name + " ended before it was asked to");
  }

  // ---- gifts: charged once, credited once, votes counted once ----
  std::printf("\n== gifts ==\n");
  std::int64_t allSpent = 0, allVoted = 0;
  for (const auto& c : in.clients) {
    if (c.role != "actor") continue;
    std::int64_t spent = 0, voted = 0, gifts = 0, unresolved = -1, okCount = 0, refused = 0;
    for (const auto& e : c.events) {
      if (e.name == "totals") {
        std::istringstream s(e.rest);
        s >> spent >> voted >> gifts >> unresolved;
      }
      if (e.name == "gift-ok") ++okCount;
      if (e.name == "gift-refused") ++refused;
    }
    const auto fundedIt = in.funded.find(c.userId);
    const std::int64_t funded = fundedIt == in.funded.end() ? 0 : fundedIt->second;
    const std::int64_t recorded = db.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE sender_id = ?", {c.userId});
    const std::int64_t recordedVotes = db.queryInteger(
        "SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE sender_id = ? AND vote_option_id IS NOT NULL", {c.userId});
    const std::int64_t balance = db.queryInteger("SELECT n_bars FROM users WHERE id = ?", {c.userId});
    std::printf("%s (user %lld): %lld gifts sent, %lld taken, %lld refused with an error, %lld unresolved; "
                "bars spent by its count %lld (votes %lld), in the gift records %lld (votes %lld), charged %lld\n",
                c.name.c_str(), (long long)c.userId, (long long)gifts, (long long)okCount, (long long)refused,
                (long long)unresolved, (long long)spent, (long long)voted, (long long)recorded, (long long)recordedVotes,
                (long long)(funded - balance));
    if (unresolved != 0) fail(c.name + ": gifts the sender never learned the fate of: " + std::to_string(unresolved));
    if (recorded != spent) fail(c.name + ": gift records " + std::to_string(recorded) + " bars, sender counted " + std::to_string(spent));
    if (funded - balance != spent) fail(c.name + ": charged " + std::to_string(funded - balance) + " bars, sender counted " + std::to_string(spent));
    if (recordedVotes != voted) fail(c.name + ": vote gifts recorded " + std::to_string(recordedVotes) + ", sender counted " + std::to_string(voted));
    allSpent += spent;
    allVoted += voted;
  }
  std::int64_t credited = 0;
  for (const auto& c : in.clients) {
    if (c.role != "broadcaster") continue;
    const std::int64_t received = db.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE receiver_id = ?", {c.userId});
    const std::int64_t notes = db.queryInteger("SELECT station_notes FROM users WHERE id = ?", {c.userId});
    std::printf("%s (user %lld): gifts received %lld bars, station notes credited %lld\n", c.name.c_str(),
                (long long)c.userId, (long long)received, (long long)notes);
    if (notes != received) fail(c.name + ": credited " + std::to_string(notes) + " for gifts of " + std::to_string(received));
    credited += notes;
  }
  const std::int64_t optionBars = db.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM vote_options");
  std::printf("all senders: %lld bars; all broadcasters credited %lld; vote options hold %lld of %lld voted\n",
              (long long)allSpent, (long long)credited, (long long)optionBars, (long long)allVoted);
  if (credited != allSpent) fail("bars credited differ from bars spent");
  if (optionBars != allVoted) fail("vote options hold other bars than were voted");

  // ---- comments: shown to every viewer in the room, or refused with an error ----
  std::printf("\n== comments ==\n");
  struct Sent {
    std::int64_t ms;
    std::string body;
    std::int64_t room;
  };
  std::vector<Sent> sent;
  long refused = 0;
  for (const auto& c : in.clients) {
    for (const auto& e : c.events) {
      if (e.name == "comment-ok") {
        std::istringstream s(e.rest);
        Sent x{e.ms, "", 0};
        s >> x.body >> x.room;
        sent.push_back(x);
      }
      if (e.name == "comment-refused") ++refused;
    }
  }
  // A showing that did not happen is one of:
  //  - a hole: the viewer showed a later comment of the same room, so its room poll went on
  //    past this one: the comment was lost on its way;
  //  - under the cover: the viewer's screen showed the loading cover (which takes the room
  //    and its comment list off the screen) between the comment's taking and the end of
  //    its window, and the room never came back for it: a viewer that did not recover in
  //    time, which the recovery figures count, not a lost comment;
  //  - a stall: the viewer's comment list showed nothing of the room from then on, with
  //    no cover: its room poll stood still while it stayed in the room.
  long expected = 0, shown = 0, holes = 0, stalls = 0, covered = 0;
  std::map<std::string, long> holesBy, stallsBy, coveredBy;
  std::vector<std::string> holeExamples, stallExamples;
  for (const auto& c : in.clients) {
    if (c.role != "viewer") continue;
    std::set<std::string> seen;
    std::vector<std::pair<std::int64_t, std::int64_t>> rooms;  // (since, room)
    std::vector<std::pair<std::int64_t, bool>> covers;         // (since, cover shown)
    std::int64_t endMs = 0;
    for (const auto& e : c.events) {
      if (e.name == "shown") seen.insert(e.rest);
      if (e.name == "room") rooms.push_back({e.ms, std::atoll(e.rest.c_str())});
      if (e.name == "cover") covers.push_back({e.ms, e.rest == "1"});
      if (e.name == "done") endMs = e.ms;
    }
    auto coveredWithin = [&](std::int64_t from, std::int64_t to) {
      bool cover = false;
      for (const auto& [since, on] : covers) {
        if (since > to) break;
        if (since <= from) cover = on;
        else if (on) return true;
      }
      return cover;
    };
    if (endMs == 0 && !c.events.empty()) endMs = c.events.back().ms;
    // The stay in the room that holds [from, to], as (since, until); (0, 0) when none does.
    auto stayAround = [&](std::int64_t room, std::int64_t from, std::int64_t to) {
      for (std::size_t i = 0; i < rooms.size(); ++i) {
        const std::int64_t until = i + 1 < rooms.size() ? rooms[i + 1].first : endMs + 1;
        if (rooms[i].second == room && rooms[i].first <= from && until > to) return std::make_pair(rooms[i].first, until);
      }
      return std::make_pair(std::int64_t{0}, std::int64_t{0});
    };
    for (const auto& s : sent) {
      const std::int64_t from = s.ms - kCommentBeforeMs, to = s.ms + kCommentAfterMs;
      if (to > endMs) continue;
      const auto [since, until] = stayAround(s.room, from, to);
      if (until == 0) continue;
      ++expected;
      if (seen.count(s.body)) {
        ++shown;
        continue;
      }
      const bool laterShown = std::any_of(sent.begin(), sent.end(), [&](const Sent& o) {
        return o.room == s.room && o.ms > s.ms && o.ms < until && seen.count(o.body);
      });
      const std::string example = s.body + " (room " + std::to_string(s.room) + ", taken at " +
                                  std::to_string((s.ms - in.startMs) / 1000) + " s) at " + c.name;
      if (!laterShown && coveredWithin(s.ms, to)) {
        ++covered;
        ++coveredBy[c.name];
      } else if (laterShown) {
        ++holes;
        ++holesBy[c.name];
        if (holeExamples.size() < 10) holeExamples.push_back(example);
      } else {
        ++stalls;
        ++stallsBy[c.name];
        if (stallExamples.size() < 10) stallExamples.push_back(example);
      }
    }
  }
  std::printf("%zu comments taken by the server, %ld refused with an error the sender saw; %ld of %ld showings "
              "(comment x viewer in the room from %lld s before it was taken to %lld s after) made\n",
              sent.size(), refused, shown, expected, (long long)kCommentBeforeMs / 1000, (long long)kCommentAfterMs / 1000);
  std::printf("lost (the viewer showed later comments of the room, not this one): %ld\n", holes);
  for (const auto& [viewer, n] : holesBy) fail(viewer + " lost " + std::to_string(n) + " comments");
  for (const auto& m : holeExamples) std::printf("  lost: %s\n", m.c_str());
  std::string coveredViewers;
  for (const auto& [viewer, n] : coveredBy) {
    coveredViewers += (coveredViewers.empty() ? " (" : ", ") + viewer + " " + std::to_string(n);
  }
  if (!coveredViewers.empty()) coveredViewers += ")";
  std::printf("not shown while the viewer's screen was on the loading cover (no comment list; see recovery): %ld%s\n",
              covered, coveredViewers.c_str());
  std::printf("not shown by a viewer whose comment list stood still in the room: %ld\n", stalls);
  for (const auto& [viewer, n] : stallsBy) {
    fail(viewer + "'s comment list stood still in the room: " + std::to_string(n) + " comments not shown");
  }
  for (const auto& m : stallExamples) std::printf("  not shown: %s\n", m.c_str());
  if (sent.empty()) fail("no comment was taken");

  // ---- broadcasts: none left live ----
  const std::int64_t live = db.queryInteger("SELECT COUNT(*) FROM broadcasts WHERE status = 'live'");
  std::printf("\n== broadcasts ==\nbroadcasts still live after their broadcasters stopped: %lld\n", (long long)live);
  if (live != 0) fail(std::to_string(live) + " broadcasts left live");

  // ---- recovery ----
  std::printf("\n== recovery (from the fault's end to a steady picture: 3 s of pictures with no gap over 1.5 s) ==\n");
  const ClientLog* a = nullptr;
  for (const auto& c : in.clients) {
    if (c.name == "broadcaster-a") a = &c;
  }
  const auto sentTimes = a ? timesOf(*a, "sent") : std::vector<std::int64_t>();
  std::vector<std::int64_t> bitrates;
  std::map<std::string, std::vector<double>> viewerMs, broadcastMs;
  std::map<std::string, long> never, overGoal;
  for (const auto& f : in.faults) {
    const std::int64_t limit = f.endMs + kRecoveryLimitMs;
    const std::int64_t b = steadyFrom(sentTimes, f.endMs, limit);
    if (b < 0) {
      fail("the broadcast was not publishing within 60 s of the " + f.kind + " fault at " +
           std::to_string((f.startMs - in.startMs) / 1000) + " s");
    } else {
      broadcastMs[f.kind].push_back(double(b - f.endMs));
    }
    for (const auto& c : in.clients) {
      if (c.role != "viewer") continue;
      const auto frames = timesOf(c, "frame");
      const std::int64_t v = steadyFrom(frames, f.endMs, limit);
      if (v < 0) {
        ++never[f.kind];
        fail(c.name + " showed no moving picture within 60 s of the " + f.kind + " fault at " +
             std::to_string((f.startMs - in.startMs) / 1000) + " s");
      } else {
        viewerMs[f.kind].push_back(double(v - f.endMs));
        if (v - f.endMs > kRecoveryGoalMs) ++overGoal[f.kind];
      }
    }
    if (f.kind == "throttle" && a) {
      std::int64_t low = 0, high = 0;
      for (const auto& e : a->events) {
        if (e.name != "bitrate") continue;
        const std::int64_t r = std::atoll(e.rest.c_str());
        if (e.ms >= f.startMs && e.ms <= f.endMs + 2000) low = low == 0 ? r : std::min(low, r);
        if (e.ms > f.endMs && e.ms <= f.endMs + kRecoveryLimitMs) high = std::max(high, r);
      }
      std::printf("throttle at %lld s: adaptive bit rate down to %lld b/s under 320 kb/s of upload, back up to %lld b/s after\n",
                  (long long)((f.startMs - in.startMs) / 1000), (long long)low, (long long)high);
    }
  }
  std::printf("%-9s %5s %28s %36s %6s %6s\n", "fault", "times", "broadcast: median / worst s",
              "viewers: median / p90 / worst s", ">10 s", "never");
  for (const auto& f : {"throttle", "cut", "pause", "nginx", "server"}) {
    long count = 0;
    for (const auto& r : in.faults) count += r.kind == f;
    if (count == 0) continue;
    const auto& bv = broadcastMs[f];
    const auto& vv = viewerMs[f];
    auto seconds = [](const std::vector<double>& v, double p) {
      char text[16];
      if (v.empty()) return std::string("-");
      std::snprintf(text, sizeof text, "%.1f", percentile(v, p) / 1000);
      return std::string(text);
    };
    std::printf("%-9s %5ld %14s / %-11s %14s / %5s / %-11s %6ld %6ld\n", f, count, seconds(bv, 0.5).c_str(),
                seconds(bv, 1).c_str(), seconds(vv, 0.5).c_str(), seconds(vv, 0.9).c_str(), seconds(vv, 1).c_str(),
                overGoal[f], never[f]);
  }

  // ---- resources ----
  std::printf("\n== resources (RSS MB and open descriptors: median / max over the role's processes) ==\n");
  std::vector<std::string> labels;
  for (const auto& s : in.samples) {
    if (std::find(labels.begin(), labels.end(), s.label) == labels.end()) labels.push_back(s.label);
  }
  for (const auto& role : {"broadcaster", "viewer", "actor", "server"}) {
    std::printf("%-12s", role);
    for (const auto& label : labels) {
      std::vector<double> rss, fds;
      for (const auto& s : in.samples) {
        if (s.role == role && s.label == label) {
          rss.push_back(double(s.rssKb) / 1024);
          fds.push_back(s.fds);
        }
      }
      if (rss.empty()) continue;
      std::printf("  %s: %.0f/%.0f MB %.0f/%.0f fd", label.c_str(), percentile(rss, 0.5), percentile(rss, 1), percentile(fds, 0.5),
                  percentile(fds, 1));
    }
    std::printf("\n");
  }
  // Growth of each client from the first sample to the last.
  std::map<std::string, std::pair<ResourceSample, ResourceSample>> span;
  for (const auto& s : in.samples) {
    auto it = span.find(s.name);
    if (it == span.end()) span[s.name] = {s, s};
    else it->second.second = s;
  }
  std::vector<std::pair<long, std::string>> growth;
  for (const auto& [name, p] : span) {
    growth.push_back({p.second.rssKb - p.first.rssKb, name + " " + std::to_string((p.second.rssKb - p.first.rssKb) / 1024) +
                                                          " MB, fds " + std::to_string(p.second.fds - p.first.fds)});
  }
  std::sort(growth.rbegin(), growth.rend());
  std::printf("largest growth from start to end:");
  for (std::size_t i = 0; i < std::min<std::size_t>(4, growth.size()); ++i) std::printf(" [%s]", growth[i].second.c_str());
  std::printf("\n\n%s\n", ok ? "PASS: nothing lost, nothing crashed, every viewer recovered" : "FAIL");
  return ok;
}

}  // namespace soak
