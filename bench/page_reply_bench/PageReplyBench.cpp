// In-app pages, page scripts and API replies that a hostile page owner or server can send,
// and ordinary ones beside them. Each case runs in a child process of its own (this program
// again, with the case's name): a page is loaded into a full-screen web view at 375 x 667
// and laid out again at 320 points wide; a script is evaluated in the page's script
// context; a reply is fetched by an API client (JSON, 10 s) from a server in the parent
// process. Meanwhile a timer on the main run loop fires every 2 ms and another draws the
// window every 16 ms, as the window host does: the longest gap between two 2 ms ticks, less
// the 2 ms, is the main thread's longest turn. For each case: that turn, the wall time to
// the end, the child's CPU time (from wait4) and peak resident memory (its VmHWM), the cost
// of drawing the first page of the process (font set-up, once; a small page shown before
// each case) and the outcome.
//   page_reply_bench [rounds [FILTER]]   (default 1; the median and range over rounds; only
//                                        the cases whose name holds FILTER)
//   page_reply_bench CASE [SERVER-ORIGIN]   (one case, in this process)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpClient.h"
#include "platform/services/JsContext.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeApiServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Multiplies in std::size_t so that a long result cannot overflow int, and reserves once so that
// the appends need no reallocation. The count must not be negative: cast to std::size_t it would
// be a huge size and reserve would throw.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * std::size_t(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// rule(2) gives "p div div span{color:red}", and nested(2) gives two divs with one span inside.
// The pages made of the two hold no p, so the rule can never match. A matcher that goes back over
// each choice of ancestors has C(90,5) = 43,949,268 of them for 5 divs out of 90, against C(60,3)
// = 34,220 for the ordinary page.
std::string rule(int divs) { return "p" + repeat(" div", divs) + " span{color:red}"; }
std::string nested(int divs) { return repeat("<div>", divs) + "<span>x</span>" + repeat("</div>", divs); }

// Each value is a function, so listing the names in the parent builds no page, and a child builds
// only its own. The map sorts by name and silently drops a second entry with the same key. Names
// must also differ from those of scripts() and replyPaths(), since runCase looks here first.
std::map<std::string, std::function<std::string()>> pages() {
  return {
      {"page: style rule p div{5} span over 90 divs (1 kB)", [] { return "<style>" + rule(5) + "</style>" + nested(90); }},
      {"page: style rule p div{6} span over 60 divs", [] { return "<style>" + rule(6) + "</style>" + nested(60); }},
      {"page: style rule p div{20} span over 120 divs", [] { return "<style>" + rule(20) + "</style>" + nested(120); }},
      {"page: style rule p div{3} span over 60 divs (ordinary)", [] { return "<style>" + rule(3) + "</style>" + nested(60); }},
      {"page: 10,000 rules of 12 parts over 100 divs",
       [] {
         // A selector here is p, ten divs and a span with a numbered class: 12 parts. The span
         // that nested() writes has no class, so none of the rules applies to it.
         std::string css;
         for (int i = 0; i < 10000; ++i) css += "p div div div div div div div div div div span.c" + std::to_string(i) + "{color:red}";
         return "<style>" + css + "</style>" + nested(100);
       }},
      {"page: 2,000 :nth-child rules over 1,000 items",
       [] {
         // Children are counted from 1, so :nth-child(0) matches nothing and the rules above 1,000
         // find no item. The other 1,000 rules match one item each, while testing every rule on
         // every item takes 2,000 x 1,000 = 2,000,000 tests.
         std::string css;
         for (int i = 0; i < 2000; ++i) css += "li:nth-child(" + std::to_string(i) + "){color:red}";
         return "<style>" + css + "</style><ul>" + repeat("<li>i", 1000) + "</ul>";
       }},
      {"page: one paragraph of 1,000,000 words", [] { return "<p>" + repeat("ab ", 1000000) + "</p>"; }},
      {"page: one paragraph of 60,000 words", [] { return "<p>" + repeat("ab ", 60000) + "</p>"; }},
      {"page: one paragraph of 19,000 words", [] { return "<p>" + repeat("ab ", 19000) + "</p>"; }},
      {"page: one paragraph of 9,900 words (within the bounds)", [] { return "<p>" + repeat("ab ", 9900) + "</p>"; }},
      {"page: 190,000 spans", [] { return repeat("<span>x</span>", 190000); }},
      {"page: 100,000 spans", [] { return repeat("<span>x</span>", 100000); }},
      {"page: 30,000 spans", [] { return repeat("<span>x</span>", 30000); }},
      {"page: 7,500 spans", [] { return repeat("<span>x</span>", 7500); }},
      {"page: 3,900 spans (within the bounds)", [] { return repeat("<span>x</span>", 3900); }},
      {"page: 20,000 floats of 3 px", [] { return repeat("<div style=\"float:left;width:3px;height:3px\"></div>", 20000); }},
      {"page: 1,000 floats of 3 px (at the bound)",
       [] { return repeat("<div style=\"float:left;width:3px;height:3px\"></div>", 1000); }},
      {"page: 50,000 floats with a word after each",
       [] { return repeat("<div style=\"float:left;width:3px;height:3px\"></div>w ", 50000); }},
      {"page: a table of 250 x 250 cells", [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 250), 250) + "</table>"; }},
      {"page: a table of 100 x 100 cells", [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 100), 100) + "</table>"; }},
      {"page: a table of 85 x 85 cells",
       [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 85), 85) + "</table>"; }},
      {"page: a table of 60 x 60 cells",
       [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 60), 60) + "</table>"; }},
      {"page: a table of 55 x 55 cells (within the bounds)",
       [] { return "<table>" + repeat("<tr>" + repeat("<td>x", 55), 55) + "</table>"; }},
      {"page: one word of 1,000,000 letters", [] { return "<p>" + std::string(1000000, 'a') + "</p>"; }},
      {"page: a word of 10,000 letters (at the bound)", [] { return "<p>" + std::string(10000, 'a') + "</p>"; }},
      {"page: a style attribute of 3 MB", [] { return "<p style=\"" + repeat("color:red;", 300000) + "\">x</p>"; }},
      {"page: 1,000,000 classes on one element", [] { return "<p class=\"" + repeat("c ", 1000000) + "\">x</p>"; }},
      {"page: lists 60 deep", [] { return repeat("<ul><li>", 60) + "deep"; }},
      // Markup the parser nests where a reading of tags alone would not (each level made the
      // parse slower and kept a copy of the open elements per parse error).
      {"page: <div><object></div> 8,000 times (152 kB)", [] { return repeat("<div><object></div>", 8000); }},
      {"page: <rt> outside ruby 20,000 times (80 kB)", [] { return repeat("<rt>", 20000); }},
      {"page: 500 words of generated content before 4,000 elements",
       [] { return "<style>div::before{content:\"" + repeat("w ", 500) + "\"}</style>" + repeat("<div></div>", 4000); }},
      {"page: an attribute's 100 words generated before 3,000 elements",
       [] {
         // The style holds no words of its own: attr(title) takes them from each div, so 3,000
         // divs of 100 words generate 300,000 words.
         return "<style>div:before{content:attr(title)}</style>" +
                repeat("<div title=\"" + repeat("w ", 100) + "\"></div>", 3000);
       }},
      {"page: 1,000 rows of cells spanning 1,000 columns",
       [] { return "<table>" + repeat("<tr><td colspan=1000>x</td></tr>", 1000) + "</table>"; }},
      {"page: one cell spanning 100,000 columns", [] { return "<table><tr><td colspan=100000>x</td></tr></table>"; }},
      {"page: 2,000 words inside 120 nested inline elements",
       [] { return repeat("<b><i>", 60) + repeat("word ", 2000); }},
      {"page: 2,000 words inside 120 nested divs made inline",
       [] { return repeat("<div style=\"display:inline\">", 120) + repeat("word ", 2000); }},
      {"page: 4 MB of 500,000 differently named elements",
       [] {
         // The size is tested before a tag is added, and the 16 bytes held back leave room for the
         // last one: "<x478377>" is 9 bytes, so the page stays under 4 MiB. That makes about
         // 478,000 different names. No tag is closed, so each element opens inside the one before
         // it.
         std::string page;
         for (int i = 0; page.size() < (4u << 20) - 16; ++i) page += "<x" + std::to_string(i) + ">";
         return page;
       }},
      {"page: an SVG chart of 300 self-closed rectangles",
       [] { return "<p>chart</p><svg>" + repeat("<rect width=\"1\" height=\"9\"/>", 300) + "</svg><p>after</p>"; }},
      {"page: a MathML formula of 300 self-closed spaces",
       [] { return "<math>" + repeat("<mspace width=\"1em\"/>", 300) + "</math><p>after</p>"; }},
      {"page: an article of 40 sections and 2,400 words",
       [] {
         std::string article = "<style>body section h2{color:#333} section p{margin:4px}</style>";
         for (int i = 0; i < 40; ++i) article += "<section><h2>part " + std::to_string(i) + "</h2><p>" + repeat("word ", 60) + "</p></section>";
         return article;
       }},
  };
}

// A script's last expression is its result, which runCase puts after "ended: "; the ordinary call
// adds 0 to 999 and leaves 499500. Three of the loops have no exit, and runCase sets no time limit
// round evaluate, so it is for the script context to end them.
std::map<std::string, std::string> scripts() {
  return {
      {"script: for(;;){}", "for (;;) {}"},
      {"script: a regular expression that backtracks", "/(a+)+$/.test(new Array(40).join('a') + '!')"},
      {"script: sorting 200,000 numbers", "var a = []; for (var i = 0; i < 200000; ++i) a.push((i * 7919) % 200003); a.sort(function (x, y) { return x - y; }); a.length"},
      {"script: a string repeated to the heap's bound", "var s = 'x'; for (;;) s = s + s;"},
      {"script: JSON of a deep value", "var v = []; for (var i = 0; i < 100000; ++i) v = [v]; JSON.stringify(v).length"},
      {"script: a loop adding 100 kB strings", "var kept = []; for (;;) kept.push(new Array(100001).join('x'));"},
      {"script: for (i < 3e7)", "for (var i = 0; i < 3e7; ++i) {}"},
      {"script: an ordinary bridge call", "var t = 0; for (var i = 0; i < 1000; ++i) t += i; t;"},
  };
}

std::string gzip(const std::string& text) {
  z_stream z{};
  // A windowBits of 31 is 15 for the largest window plus 16, which asks zlib for a gzip header and
  // trailer instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives the most the packed text can take, so a single deflate call with Z_FINISH
  // has room to end the stream. The string is cut to total_out afterwards.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  // avail_in is an unsigned int, so a text must stay below 4 GiB to go in one call; the longest
  // one here is 1 GiB and two brackets.
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Case, path.
std::map<std::string, std::string> replyPaths() {
  return {
      {"reply: 30 MB JSON list of 0", "/list30"},
      {"reply: 30 MB JSON object of short keys", "/object30"},
      {"reply: gzip, 1 GB of spaces (1 MB on the wire)", "/bomb"},
      {"reply: gzip, 60 MB then {}", "/gzip60"},
      {"reply: 64 MB plain body", "/plain64"},
      {"reply: 7 MB JSON list of 3,500,000 numbers", "/list7"},
      {"reply: 7 MB JSON list of 3,500,000 numbers, gzip", "/list7gz"},
      {"reply: 6 MB of 15,000 objects of 10 fields (within the bounds)", "/objects6"},
      {"reply: the same, gzip", "/objects6gz"},
      {"reply: a small JSON object", "/small"},
  };
}

// Path, reply (made in the parent only).
std::map<std::string, kwltest::FakeReply> replies() {
  using kwltest::FakeReply;
  // Packs the body and names the encoding in a header, without which a client would have no sign
  // that the bytes need unpacking before the JSON is read.
  auto gzipped = [](const std::string& text) {
    FakeReply reply = FakeReply::json(gzip(text));
    reply.headers.emplace("Content-Encoding", "gzip");
    return reply;
  };
  // Each "0," is 2 bytes, so 15 x 2^20 of them make 31,457,280 bytes. The closing "0]" gives the
  // last comma a number to follow it and keeps the list valid JSON.
  std::string list30 = "[" + repeat("0,", 15u << 20) + "0]";
  std::string object30 = "{";
  // Gives {"0":0,"1":0,"2":0 and so on: no key comes twice, so a parser has to keep every entry.
  // The comma goes before each entry but the first, and the loop stops just after passing 30 MiB.
  for (int i = 0; object30.size() < (30u << 20); ++i) object30 += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  object30 += "}";
  std::string list7 = "[" + repeat("0,", 3500000) + "0]";
  std::string objects6 = "[";
  for (int i = 0; i < 15000; ++i) {
    // Commas go in front of every object and field except the first, so none is left over before a
    // closing bracket.
    objects6 += i ? ",{" : "{";
    for (int k = 0; k < 10; ++k) objects6 += (k ? ",\"field" : "\"field") + std::to_string(k) + "\":\"a value of some length\"";
    objects6 += "}";
  }
  objects6 += "]";
  // The paths must be the same as those in replyPaths(), because a child asks for the path it
  // finds there. Two bodies are nearly all white space yet valid JSON: /bomb unpacks to an empty
  // list and /gzip60 to an empty object. /plain64 is spaces alone and holds no JSON value.
  return {
      {"/list30", FakeReply::json(list30)},
      {"/object30", FakeReply::json(object30)},
      {"/bomb", gzipped("[" + std::string(1u << 30, ' ') + "]")},
      {"/gzip60", gzipped(std::string(60u << 20, ' ') + "{}")},
      {"/plain64", FakeReply::json(std::string(64u << 20, ' '))},
      {"/list7", FakeReply::json(list7)},
      {"/list7gz", gzipped(list7)},
      {"/objects6", FakeReply::json(objects6)},
      {"/objects6gz", gzipped(objects6)},
      {"/small", FakeReply::json(R"({"meta":{"code":200},"data":{"id":7}})")},
  };
}

// The child: runs one case on its main thread and prints "turn_ms wall_ms outcome".
int runCase(const std::string& name, const std::string& origin) {
  auto& loop = foundation::RunLoop::main();
  ui::Screen::main().setSize({375, 667});
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  ui::Renderer renderer(2);
  Clock::time_point lastTick = Clock::now();
  double longestGapMs = 0;
  // This timer can fire only when the main thread is back in the loop, so work of 50 ms shows as a
  // gap of at least 50 ms between two ticks. The largest gap is kept.
  auto tick = foundation::Timer::scheduled(std::chrono::milliseconds(2), true, [&](foundation::Timer&) {
    const auto now = Clock::now();
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
  });
  // Layout and drawing run on the same loop as the tick, so the time they take counts in the gaps
  // as well.
  auto frame = foundation::Timer::scheduled(std::chrono::milliseconds(16), true, [&](foundation::Timer&) {
    window->layoutIfNeeded();
    renderer.render(*window);
  });
  // The first page of a process sets up the main thread's fonts for drawing it (a one-time
  // cost, printed apart): a small page is shown and drawn first.
  double firstPageMs = 0;
  {
    auto warm = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(warm);
    warm->loadHTMLString("<h1>first</h1><p>a page shown before</p>", "http://127.0.0.1:1/first");
    loop.runUntil([&] { return !warm->isLoading(); }, std::chrono::seconds(10));
    const auto drawStart = Clock::now();
    window->layoutIfNeeded();
    renderer.render(*window);
    firstPageMs = std::chrono::duration<double, std::milli>(Clock::now() - drawStart).count();
    // Taken out again so that the frames drawn during the case hold only the case's own page.
    warm->removeFromSuperview();
  }
  // A condition that is never true makes runUntil simply run the loop for the given time. Here
  // that lets leftover work of the small page finish before the gap is set back to 0; otherwise
  // its turns could count as the case's.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
  longestGapMs = 0;
  lastTick = Clock::now();
  bool done = false;
  std::string outcome;
  // Wall time starts before the case is looked up, so it includes building a page's HTML and the
  // fixed pauses of 20 or 50 ms in the branches below.
  const auto start = Clock::now();
  // Called straight after the call that starts a case. That call runs outside the loop, where no
  // tick can fire, so its length is recorded here in the same way as a tick would do it. The
  // caller sets lastTick just before the call.
  auto turnsTaken = [&] {
    // The task that starts the case is a turn of its own.
    const auto now = Clock::now();
    longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
    lastTick = now;
  };
  std::shared_ptr<ui::WebView> web;
  std::unique_ptr<services::JsContext> js;
  std::shared_ptr<net::HttpClient> client;
  const auto pageCases = pages();
  const auto scriptCases = scripts();
  if (auto page = pageCases.find(name); page != pageCases.end()) {
    const std::string html = page->second();
    // Writes through plain pointers into locals of runCase, which stay alive because a page case
    // ends the process instead of returning. A finished load leaves the outcome empty, and that is
    // later read as "shown".
    struct Loads : ui::WebViewDelegate {
      std::string* outcome;
      bool* done;
      void webViewDidFinishLoad(ui::WebView&) override { *done = true; }
      void webViewDidFailLoad(ui::WebView&, const std::string& message) override {
        *outcome = message;
        *done = true;
      }
    };
    auto loads = std::make_shared<Loads>();
    loads->outcome = &outcome;
    loads->done = &done;
    web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    window->addSubview(web);
    web->setWebDelegate(loads);
    // Set after the HTML has been built, so that making a string of several megabytes does not
    // count as a turn of the page.
    lastTick = Clock::now();
    web->loadHTMLString(html, "http://127.0.0.1:1/page");
    turnsTaken();
    loop.runUntil([&] { return done; }, std::chrono::seconds(120));
    // A message from a failed load is kept. An empty outcome means that the load finished or that
    // the 120 s ran out, and done tells which.
    if (outcome.empty()) outcome = done ? "shown" : "not laid out in 120 s";
    // Laid out again at another width, as a screen of another size would.
    const double before = web->htmlView().documentHeight();
    lastTick = Clock::now();
    web->setFrame({0, 0, 320, 667});
    turnsTaken();
    loop.runUntil([&] { return !web->htmlView().isLayingOut(); }, std::chrono::seconds(120));
    // Time for about three frames of 16 ms, so that drawing the narrower layout is also seen by
    // the tick.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
    char heights[96];
    std::snprintf(heights, sizeof heights, " (height %.0f, at 320 wide %.0f)", before, web->htmlView().documentHeight());
    outcome += heights;
  } else if (auto script = scriptCases.find(name); script != scriptCases.end()) {
    js = std::make_unique<services::JsContext>();
    // Only the first line is kept, because the parent reads the outcome up to the first line
    // break. For a message without one, find returns npos and substr takes it whole.
    js->setExceptionHandler([&](const std::string& message) { outcome = message.substr(0, message.find('\n')); });
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
    lastTick = Clock::now();
    // Runs on the main thread and returns when the script has ended, so the whole script is one
    // turn.
    const auto value = js->evaluate(script->second);
    turnsTaken();
    if (outcome.empty()) outcome = "ended: " + value.value_or("undefined");
  } else {
    const auto all = replyPaths();
    auto reply = all.find(name);
    if (reply == all.end()) {
      std::fprintf(stderr, "no case \"%s\"\n", name.c_str());
      return 2;
    }
    net::HttpClientOptions options;
    options.timeoutMs = 10000;
    options.decoding = net::ReplyDecoding::json;
    client = std::make_shared<net::HttpClient>(options);
    loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
    lastTick = Clock::now();
    // Bodies go as the server has them (its own compression would wrap a gzip body again).
    client->get(origin + reply->second, {{"Accept-Encoding", "identity"}}, [&](net::HttpResult result) {
      outcome = result ? "ok " + std::to_string(result.reply().response.body.size()) + " bytes" : result.error().message;
      done = true;
    });
    turnsTaken();
    // Longer than the client's own limit of 10 s, so a timeout has time to arrive as an ordinary
    // error; "no completion" means that the callback did not run at all.
    loop.runUntil([&] { return done; }, std::chrono::seconds(60));
    if (!done) outcome = "no completion in 60 s";
  }
  const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Lets the tick fire once more, so that a gap still open when the case ended is counted.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(10));
  long peakKiB = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      // The blank in the pattern matches the tab and spaces before the number, which is in KiB.
      // The peak stays 0 if the file cannot be opened or has no such line.
      if (std::sscanf(line, "VmHWM: %ld", &peakKiB) == 1) break;
    }
    std::fclose(status);
  }
  // Five fields in the order that runChild scans them, so the two formats must change together.
  // The outcome comes last because it may contain spaces. A longest gap of 18.5 ms is printed as
  // 16.5, and one under 2 ms as 0.
  std::printf("%.1f %.1f %.1f %ld %s\n", std::max(0.0, longestGapMs - 2), wallMs, firstPageMs, peakKiB, outcome.c_str());
  // _Exit skips destructors and exit handlers and need not write out buffered output, so without
  // this flush the parent could receive nothing.
  std::fflush(stdout);
  std::_Exit(0);
}

// The CPU time comes from wait4 and the other figures from the line the child prints, so a child
// that dies before printing still has its CPU time while the rest stay 0.
struct Figures {
  double turnMs = 0, wallMs = 0, firstPageMs = 0, cpuMs = 0, peakMiB = 0;
  std::string outcome;
};

Figures runChild(const char* self, const std::string& name, const std::string& origin) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added: the pipe must become the child's standard output
  // before its original descriptor is closed. Standard error is left shared with the parent.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<char*> args{const_cast<char*>(self), const_cast<char*>(name.c_str()), const_cast<char*>(origin.c_str()),
                          nullptr};
  pid_t pid = 0;
  // posix_spawn takes the path as given and does not search PATH, so the program has to be started
  // by a path that leads to it from the current directory. A failed spawn ends the whole run.
  if (posix_spawn(&pid, self, &actions, nullptr, args.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, the read loop below would never see the end of the pipe.
  close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting: a child that filled the pipe would block on its write, and a
  // parent already in wait4 would wait for ever.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Figures f;
  // User and system time added up in milliseconds: 1 s and 250,000 us give 1,250. It covers the
  // child's whole life, with start-up and the small first page, and all its threads, so it can
  // exceed the wall time.
  f.cpuMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
            usage.ru_stime.tv_usec / 1e3;
  char outcome[1024] = {0};
  long peakKiB = 0;
  // Four fields are enough, since the outcome may be empty. With no output sscanf returns EOF,
  // which is also below 4. The status is the raw wait value: an exit code of 2 reads 512, and a
  // kill by signal 9 reads 9.
  if (std::sscanf(text.c_str(), "%lf %lf %lf %ld %1023[^\n]", &f.turnMs, &f.wallMs, &f.firstPageMs, &peakKiB, outcome) < 4) {
    f.outcome = "the child failed: status " + std::to_string(status);
  } else {
    f.outcome = outcome;
  }
  f.peakMiB = peakKiB / 1024.0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // An argument made only of digits is a number of rounds and anything else is a case to run here.
  // This is how the children are started, so no case may have a name of digits alone.
  if (!first.empty() && !std::all_of(first.begin(), first.end(), ::isdigit)) {
    return runCase(first, argc > 2 ? argv[2] : "");
  }
  const int rounds = first.empty() ? 1 : std::max(1, std::atoi(first.c_str()));
  const std::string filter = argc > 2 ? argv[2] : "";
  std::printf("%s\n", bench::machineLine().c_str());
  // The server lives in the parent, so its CPU time and the large bodies it holds stay out of the
  // children's figures.
  kwltest::FakeApiServer server;
  std::vector<std::string> names;
  for (const auto& [name, make] : pages()) names.push_back(name);
  for (const auto& [name, script] : scripts()) names.push_back(name);
  // Routes are set before the first child starts, as a child may ask for its path at once.
  for (auto& [path, reply] : replies()) server.route(path, reply);
  for (const auto& [name, path] : replyPaths()) names.push_back(name);
  std::printf("%-62s %24s %8s %8s %9s %11s  %s\n", "case", "longest main turn ms", "wall ms", "CPU ms", "peak MiB",
              "1st page ms", "outcome");
  for (const auto& name : names) {
    // An empty filter is found at position 0 of any name, so without one every case runs.
    if (name.find(filter) == std::string::npos) continue;
    std::vector<double> turns, walls, cpus, peaks, firsts;
    std::string outcome;
    for (int r = 0; r < rounds; ++r) {
      // Children run one after another, each waited for before the next, so cases do not compete
      // with each other for the processor.
      const Figures f = runChild(argv[0], name, server.origin());
      turns.push_back(f.turnMs);
      walls.push_back(f.wallMs);
      cpus.push_back(f.cpuMs);
      peaks.push_back(f.peakMiB);
      firsts.push_back(f.firstPageMs);
      outcome = f.outcome;
    }
    // The row shows the spread of the longest turns, the highest peak memory and the medians of
    // the other times. The outcome is that of the last round, cut to 110 characters.
    std::printf("%-62s %24s %8.0f %8.0f %9.0f %11.0f  %s\n", name.c_str(),
                bench::describe(bench::spreadOf(turns), "%.1f").c_str(), bench::spreadOf(walls).median,
                bench::spreadOf(cpus).median, bench::spreadOf(peaks).max, bench::spreadOf(firsts).median,
                outcome.substr(0, 110).c_str());
    // Shows each row as soon as its case ends, even when the output goes to a file or pipe and
    // would otherwise be held in a buffer.
    std::fflush(stdout);
  }
  server.stop();
  return 0;
}
