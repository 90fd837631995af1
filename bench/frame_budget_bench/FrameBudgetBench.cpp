// The frame budget against hostile content: for each case, in a child process of its own, the
// content is handed to the window the way its screen hands it, and the main run loop is turned
// (its ready tasks, then the window laid out and drawn at a scale of 2) until it shows, then
// through a number of frames, scrolled where it scrolls. Printed for each case: the longest
// main-thread turn (wall clock), the longest main-thread processor time in one turn (steadier
// on a busy machine), which turn was the longest, and the child's peak resident memory
// (getrusage).
// Goal: every case within 50 ms a turn and 300 MB.
//   pages     a WebView in a 375 x 667 window, loadHTMLString (the same path as a loaded
//             address's reply): many font sizes, large sizes, stacked boxes, tiny words, and
//             the largest ordinary page within the layout's bounds, scrolled to its end;
//   scripts   a site page's inline scripts run as the web page screen runs them (one
//             JsContext, all of them inside evaluateWithin(20)): a 3.8 MB one, and the most
//             the bounds let compile;
//   texts     a conversation page of 20 texts measured as the chat's message model measures
//             them (the bounded text, a label of 16 pt at the bubble's width) in one turn,
//             then drawn in their bubbles' labels: runs of 2,000 letters (the server's bound),
//             16 kB runs (the client's), a letter under 8,191 combining marks;
//   and forms tried since: scripts that make source for eval or Function, or loop in a
//             built-in over megabytes; words costly to shape; pages of large distinct glyphs
//             shown one after another (the peak memory is the case); a burst of 200 replies.
//             Texts of 2,000 distinct CJK characters, and pages of distinct long texts, go
//             through the chat screen's message table instead, received in one turn, then
//             turned until every row is measured and scrolled through (the table spreads
//             their measuring over frames). A burst of 20 room comments of 2,000
//             characters goes through the room's comment list, received in one turn.
// Run by hand (see CMakeLists.txt): frame_budget_bench [rounds = 3] [case name ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "chat/KWLChatMessageModel.h"
#include "chat/KWLChatMessageTableView.h"
#include "models/room/KWLCommentModel.h"
#include "room/KWLCommentTableViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/JsContext.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * std::size_t(std::max(0, times)));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The window and its main loop: one turn is what is ready on the main queue, then a frame.
struct Screen {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  ui::Renderer renderer{2};
  double longest = 0;
  int turns = 0;
  int longestAt = 0;
  // The fonts and the layout thread started, as in a program that has drawn its screens
  // before: a fresh process pays for loading the fonts in its first text.
  Screen() {
    window->makeKeyAndVisible();
    auto warm = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 100});
    window->addSubview(warm);
    warm->loadHTMLString("<p>warm 字 <b>bold</b></p>", "https://127.0.0.1:1/warm");
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 100, 375, 40});
    label->setText("warm 字");
    window->addSubview(label);
    turnUntil([&] { return !warm->isLoading(); });
    for (int i = 0; i < 3; ++i) turn();
    warm->removeFromSuperview();
    label->removeFromSuperview();
    turn();
    longest = 0;
    longestCpu = 0;
    turns = 0;
  }
  double longestCpu = 0;  // the main thread's own processor time in a turn
  double turn(const std::function<void()>& work = nullptr) {
    const auto start = Clock::now();
    const double cpuStart = threadCpuMs();
    if (work) work();
    auto& loop = foundation::RunLoop::main();
    while (loop.runOnce(foundation::Duration(0))) {
    }
    window->layoutIfNeeded();
    renderer.render(*window);
    const double ms = msSince(start);
    longestCpu = std::max(longestCpu, threadCpuMs() - cpuStart);
    if (ms > longest) longestAt = turns;
    longest = std::max(longest, ms);
    ++turns;
    return ms;
  }
  // Turns until `done`, at most `seconds`; false when it never was.
  bool turnUntil(const std::function<bool()>& done, double seconds = 60) {
    const auto start = Clock::now();
    while (!done()) {
      if (msSince(start) > seconds * 1000) return false;
      turn();
    }
    return true;
  }
};

struct Outcome {
  double longest = 0;
  int turns = 0;
  std::string note;
  int longestAt = 0;
  double longestCpu = 0;
};

// A page through the web view: loaded, 10 frames, then scrolled to its end half a window at a
// time with frames until each part is drawn, then 10 frames.
Outcome page(const std::string& html) {
  Screen s;
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
  s.window->addSubview(web);
  s.turn([&] { web->loadHTMLString(html, "https://127.0.0.1:1/page"); });
  if (!s.turnUntil([&] { return !web->isLoading(); })) return {s.longest, s.turns, "NOT LOADED", s.longestAt, s.longestCpu};
  const std::string text = web->htmlView().documentText();
  std::string note = text.find("this page is not shown") != std::string::npos
                         ? "refused: " + text.substr(text.find("this page is not shown") + 24)
                         : "shown, " + std::to_string(int(web->htmlView().documentHeight())) + " px tall";
  for (int i = 0; i < 10; ++i) s.turn();
  const double end = web->contentSize().height - web->bounds().height();
  for (double y = 0; y < end; y += 333) {
    s.turn([&] { web->setContentOffset({0, std::min(y + 333, end)}); });
    for (int i = 0; i < 3; ++i) s.turn();
  }
  // Until the last tiles asked of the layout thread are drawn and shown.
  for (int still = 0, i = 0; still < 5 && i < 500; ++i) {
    const auto before = ui::HtmlView::tilesDrawn();
    s.turn();
    still = ui::HtmlView::tilesDrawn() == before ? still + 1 : 0;
  }
  const auto tiles = ui::HtmlView::tilesDrawn();
  for (int i = 0; i < 10; ++i) s.turn();
  if (ui::HtmlView::tilesDrawn() != tiles) note += " (tiles drawn again)";
  return {s.longest, s.turns, note, s.longestAt, s.longestCpu};
}

// Pages shown one after another in one web view, each through to its end: what one page's
// glyphs leave behind for the next.
Outcome pagesInTurn(const std::vector<std::string>& pages) {
  Screen s;
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
  s.window->addSubview(web);
  std::string note;
  for (const auto& html : pages) {
    s.turn([&] { web->loadHTMLString(html, "https://127.0.0.1:1/page"); });
    if (!s.turnUntil([&] { return !web->isLoading(); })) return {s.longest, s.turns, "NOT LOADED", s.longestAt, s.longestCpu};
    const std::string text = web->htmlView().documentText();
    note = text.find("this page is not shown") != std::string::npos ? "refused" : "shown";
    const double end = web->contentSize().height - web->bounds().height();
    for (double y = 0; y < end; y += 333) {
      s.turn([&] { web->setContentOffset({0, std::min(y + 333, end)}); });
      for (int i = 0; i < 3; ++i) s.turn();
    }
  }
  return {s.longest, s.turns, std::to_string(pages.size()) + " pages, the last " + note, s.longestAt, s.longestCpu};
}

// A page whose view changes width at every frame (a window dragged wider and narrower).
Outcome pageResized(const std::string& html) {
  Screen s;
  auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
  s.window->addSubview(web);
  s.turn([&] { web->loadHTMLString(html, "https://127.0.0.1:1/page"); });
  if (!s.turnUntil([&] { return !web->isLoading(); })) return {s.longest, s.turns, "NOT LOADED", s.longestAt, s.longestCpu};
  for (int i = 0; i < 120; ++i) s.turn([&] { web->setFrame({0, 0, 375.0 - (i % 40) * 2, 667}); });
  s.turnUntil([&] { return !web->htmlView().isLayingOut(); });
  for (int i = 0; i < 10; ++i) s.turn();
  return {s.longest, s.turns, "shown, " + std::to_string(int(web->htmlView().documentHeight())) + " px tall", s.longestAt,
          s.longestCpu};
}

// A site page's inline scripts as the web page screen runs them, in one turn.
Outcome scripts(const std::string& html) {
  Screen s;
  int refused = 0;
  s.turn([&] {
    services::JsContext js;
    js.setExceptionHandler([&](const std::string& message) {
      refused += message.find("not compiled") != std::string::npos;
      if (std::getenv("FRAME_BUDGET_VERBOSE")) std::fprintf(stderr, "%s\n", message.substr(0, 160).c_str());
    });
    // The bridge a product page gets (its calls' arguments are read as JSON on this thread).
    js.setObject("KwlApp", {{"shareWithString", [](const foundation::Value&) {}}});
    const auto all = ui::htmlInlineScripts(html);
    js.evaluateWithin(20, [&] {
      for (const auto& script : all) {
        const auto start = Clock::now();
        js.evaluate(script);
        if (std::getenv("FRAME_BUDGET_VERBOSE")) std::fprintf(stderr, "script of %zu bytes: %.1f ms\n", script.size(), msSince(start));
      }
    });
  });
  for (int i = 0; i < 5; ++i) s.turn();
  return {s.longest, s.turns, std::to_string(refused) + " script(s) not compiled", s.longestAt, s.longestCpu};
}

// A conversation page of 20 texts: measured in one turn as the message model does, then shown
// in labels as the bubbles show them, scrolled through.
Outcome texts(const std::vector<std::string>& bodies) {
  Screen s;
  auto column = std::make_shared<ui::View>(ui::Rect{0, 0, 375, 667});
  s.window->addSubview(column);
  const double width = std::floor(375.0 - 10 - 40 - 4 - 17 - 12 - 55);
  std::vector<std::pair<std::string, ui::Size>> measured;
  s.turn([&] {
    for (const auto& body : bodies) {
      std::string shown = ui::TextLayout::boundedForShowing(body, {});
      ui::Label probe;
      probe.setFont(ui::Font::systemFont(16));
      probe.setNumberOfLines(0);
      probe.setText(shown);
      const ui::Size fit = probe.sizeThatFits({width, 1e9});
      measured.emplace_back(std::move(shown), ui::Size{std::ceil(fit.width), std::ceil(fit.height)});
    }
  });
  double y = 0;
  for (const auto& [shown, size] : measured) {
    auto label = std::make_shared<ui::Label>(ui::Rect{70, y + 11, size.width, size.height});
    label->setFont(ui::Font::systemFont(16));
    label->setNumberOfLines(0);
    label->setText(shown);
    column->addSubview(label);
    y += size.height + 42;
  }
  column->setFrame({0, 0, 375, y});
  for (double top = 0; top < y; top += 333) {
    s.turn([&] { column->setFrame({0, -top, 375, y}); });
  }
  return {s.longest, s.turns, std::to_string(int(y)) + " pt of bubbles", s.longestAt, s.longestCpu};
}

// `count` distinct texts measured as the message model measures them, 20 a turn (a long
// conversation read page by page): what the measured layouts kept hold.
Outcome measuredOnly(int count, const std::string& body) {
  Screen s;
  const double width = std::floor(375.0 - 10 - 40 - 4 - 17 - 12 - 55);
  for (int first = 0; first < count; first += 20) {
    s.turn([&] {
      for (int i = first; i < std::min(count, first + 20); ++i) {
        ui::Label probe;
        probe.setFont(ui::Font::systemFont(16));
        probe.setNumberOfLines(0);
        probe.setText(ui::TextLayout::boundedForShowing(std::to_string(i) + body, {}));
        probe.sizeThatFits({width, 1e9});
      }
    });
  }
  return {s.longest, s.turns, std::to_string(count) + " texts measured", s.longestAt, s.longestCpu};
}

// A conversation page of 20 texts as the chat screen's table gets them (received in one turn),
// turned until every row is measured, then scrolled through.
Outcome chatTexts(const std::vector<std::string>& bodies) {
  Screen s;
  auto table = KWLChatMessageTableView::create({0, 0, 375, 667});
  table->setConversation("5");
  s.window->addSubview(table);
  s.turn([&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      services::ImMessage m;
      m.messageId = "m" + std::to_string(i);
      m.conversationId = "5";
      m.from = "5";
      m.to = "100";
      m.body = bodies[i];
      m.timestampMs = 1'790'000'000'000 + std::int64_t(i) * 1000;
      table->receiveMessage(m);
    }
  });
  if (!s.turnUntil([&] { return table->rowsToMeasure() == 0; })) return {s.longest, s.turns, "NOT MEASURED", s.longestAt, s.longestCpu};
  const int settledAfter = s.turns;
  const double end = table->contentSize().height;
  for (double top = 0; top < end; top += 333) {
    s.turn([&] { table->setContentOffset({0, top}); });
  }
  return {s.longest, s.turns, std::to_string(int(end)) + " pt of rows, measured in " + std::to_string(settledAfter) + " turns",
          s.longestAt, s.longestCpu};
}

// A burst of room comments from as many senders, received by the room's comment list in one
// turn, turned until every line is listed, then until its scroll ends.
Outcome roomComments(const std::vector<std::string>& bodies) {
  Screen s;
  auto list = std::make_shared<KWLCommentTableViewController>();
  list->loadViewIfNeeded();
  list->view()->setFrame({0, 400, 285, 200});
  s.window->addSubview(list->view());
  s.turn();
  s.turn([&] {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      foundation::Value user = {{"id", std::int64_t(100 + i)}, {"username", "sender" + std::to_string(i)}};
      foundation::Value record = {{"type", "text"}, {"body", bodies[i]}, {"user", user}};
      list->appendComment(KWLBaseModel::objectWithKeyValues<KWLCommentModel>(record));
    }
  });
  if (!s.turnUntil([&] { return list->linesToMeasure() == 0; })) return {s.longest, s.turns, "NOT LISTED", s.longestAt, s.longestCpu};
  const int listedAfter = s.turns;
  for (int i = 0; i < 30; ++i) s.turn();
  return {s.longest, s.turns,
          std::to_string(list->commentMutArray().size()) + " lines listed in " + std::to_string(listedAfter) + " turns",
          s.longestAt, s.longestCpu};
}

// `count` characters from `first` on, wrapping after `span` of them when `span` is not 0.
std::string codepoints(unsigned first, int count, unsigned span) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const unsigned c = first + (span ? unsigned(i) % span : unsigned(i));
    if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct Case {
  const char* kind;
  const char* name;
  std::function<Outcome()> run;
};

std::vector<Case> cases() {
  auto sizes = [](int count, int from, const char* text) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += "<div style=\"position:absolute;left:0;top:0;font-size:" + std::to_string(from + i) + "px\">" + text + "</div>";
    }
    return out;
  };
  std::string letters(2000, 'x');
  for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = char('a' + i % 26);
  std::string marks = "a";
  for (int i = 0; i < 8191; ++i) marks += "\xcc\x81";
  std::string article;
  for (int i = 0; i < 60; ++i) {
    article += "<h2 style=\"background:#cde\">part " + std::to_string(i) + "</h2><p>" + repeat("many words of text ", 40) + "</p>";
  }
  std::string sumScript = "var x = 1";
  while (sumScript.size() < 3800000) sumScript += "+1";
  std::string bounded = "var y = 1";
  while (bounded.size() < (30u << 10)) bounded += "+1";
  return {
      {"page", "fonts:1000 (68 kB, 1,000 font sizes)", [=] { return page(sizes(1000, 8, "Ag")); }},
      {"page", "bigfonts:150 (150 sizes from 600 px)", [=] { return page(sizes(150, 600, "Ag")); }},
      {"page", "fonts:64 (the most fonts shown)", [=] { return page(sizes(64, 8, "Ag")); }},
      {"page", "stackedboxes:4500 (504 kB)",
       [] {
         return page("<style>div.s{position:absolute;left:0;top:0;width:375px;height:667px;border:2px solid #888;"
                     "background:#eee}</style>" + repeat("<div class=s></div>", 4500));
       }},
      {"page", "stackedboxes:10 (the most shown)",
       [] {
         return page("<style>div.s{position:absolute;left:0;top:0;width:375px;height:667px;border:2px solid #888;"
                     "background:#eee}</style>" + repeat("<div class=s></div>", 10));
       }},
      {"page", "tinywords:9000 (9,000 words at 1 px)",
       [] { return page("<p style=\"font-size:1px;line-height:1px\">" + repeat("ab ", 9000) + "</p>"); }},
      {"page", "words:9000 (a paragraph of 9,000 words)", [] { return page("<p>" + repeat("word ", 9000) + "</p>"); }},
      {"page", "article (60 sections, 4,800 words)", [=] { return page(article); }},
      {"script", "an inline script of 3.8 MB", [=] { return scripts("<script>" + sumScript + "</script>"); }},
      {"script", "five inline scripts of 30 kB", [=] { return scripts(repeat("<script>" + bounded + "</script>", 5)); }},
      {"text", "20 runs of 2,000 letters", [=] { return texts(std::vector<std::string>(20, letters)); }},
      {"text", "20 runs of 16,384 letters", [] { return texts(std::vector<std::string>(20, std::string(16384, 'x'))); }},
      {"text", "20 letters under 8,191 marks", [=] { return texts(std::vector<std::string>(20, marks)); }},
      {"text", "20 texts of 2,000 CJK characters", [] { return texts(std::vector<std::string>(20, repeat("字", 2000))); }},
      // Forms a sender might try next.
      {"page", "one word of 3,000 distinct Hangul syllables",
       [] { return page("<p>" + codepoints(0xAC00, 3000, 0) + "</p>"); }},
      {"page", "3,000 distinct CJK characters at 70 px",
       [] { return page("<p style=\"font-size:70px\">" + codepoints(0x4E00, 3000, 0) + "</p>"); }},
      {"text", "20 texts of 2,000 distinct CJK characters (chat table)",
       [] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(codepoints(i < 10 ? 0x4E00 + i * 2000 : 0xAC00 + (i - 10) * 1100, 2000, 0));
         return chatTexts(bodies);
       }},
      {"text", "20 texts of 2,000 emoji", [] { return texts(std::vector<std::string>(20, codepoints(0x1F300, 2000, 0x300))); }},
      {"text", "20 texts of 1,000 lines", [] { return texts(std::vector<std::string>(20, repeat("a\n", 1000))); }},
      // Scripts within the source bound that make the engine compile, or loop in a built-in,
      // past their time.
      {"script", "eval of a 2 MB expression it builds",
       [] { return scripts("<script>var s='1+';for(var i=0;i<20;i++)s+=s;eval(s+'1')</script>"); }},
      {"script", "new Function of a 1 MB body it builds",
       [] { return scripts("<script>var s='x+';for(var i=0;i<19;i++)s+=s;new Function('x','return '+s+'1')</script>"); }},
      {"script", "a regular expression of nested repeats (30 B)",
       [] { return scripts("<script>var r=/(?:(?:(?:ab{100}){100}){100})/;</script>"); }},
      {"script", "toUpperCase of a 2 MB string in a loop",
       [] { return scripts("<script>var s='a';for(var i=0;i<21;i++)s+=s;for(;;)s.toUpperCase()</script>"); }},
      {"script", "JSON.parse of a 3 MB string in a loop",
       [] { return scripts("<script>var s='a';for(var i=0;i<21;i++)s+=s;s='\"'+s+s.substring(0,1<<20)+'\"';for(;;)JSON.parse(s)</script>"); }},
      {"script", "encodeURIComponent of 2 MB in a loop",
       [] { return scripts("<script>var s='\u4e00';for(var i=0;i<20;i++)s+=s;for(;;)encodeURIComponent(s)</script>"); }},
      {"script", "bridge calls with arrays of 300,000 holes in a loop",
       [] { return scripts("<script>for(;;)KwlApp.shareWithString(new Array(300000))</script>"); }},
      {"script", "bridge calls with arrays of 65,000 numbers in a loop",
       [] { return scripts("<script>var s='0,';for(var i=0;i<16;i++)s+=s;var a=JSON.parse('['+s+'0]');for(;;)KwlApp.shareWithString(a)</script>"); }},
      {"page", "the article, its width changed at every frame for 120 frames", [=] { return pageResized(article); }},
      // Pages whose words are costly to shape but few to draw.
      {"page", "100 words of 4,990 combining marks",
       [] { return page("<p>" + repeat("a" + repeat("\xcc\x81", 4990) + " ", 100) + "</p>"); }},
      {"page", "200 words mixing 9 writing systems",
       [] {
         std::string word;
         for (int i = 0; i < 120; ++i) {
           for (unsigned base : {0x0627u, 0x0915u, 0x0E01u, 0x05D0u, 0x10A0u, 0x0531u, 0x1200u, 0x0B85u, 0x0D05u}) {
             word += codepoints(base + unsigned(i % 20), 1, 0);
           }
         }
         return page("<p>" + repeat(word.substr(0, 9000) + " ", 200) + "</p>");
       }},
      {"page", "3,000 boxes with shadows, transforms, radii, gradients",
       [] {
         return page("<style>div.d{display:inline-block;width:90px;height:90px;margin:1px;border:30px solid rgba(0,0,0,.5);"
                     "border-radius:50%;box-shadow:0 0 80px 40px #000;text-shadow:0 0 30px #000;opacity:.5;"
                     "transform:rotate(7deg) scale(3);filter:blur(20px);background:#def linear-gradient(45deg,#f00,#00f);"
                     "background-image:repeating-linear-gradient(90deg,#000 0,#fff 1px)}</style>" +
                     repeat("<div class=d>x</div>", 3000));
       }},
      {"page", "one page of 1,500 distinct CJK at 100 px",
       [] { return pagesInTurn({"<p style=\"font-size:100px;line-height:30px\">" + codepoints(0x4E00, 1500, 0) + "</p>"}); }},
      {"page", "10 pages of 1,500 distinct CJK at 100 px in turn",
       [] {
         std::vector<std::string> pages;
         for (int i = 0; i < 10; ++i) {
           pages.push_back("<p style=\"font-size:100px;line-height:30px\">" + codepoints(0x4E00 + unsigned(i) * 1500, 1500, 0) + "</p>");
         }
         return pagesInTurn(pages);
       }},
      {"text", "20 texts of 2,000 characters of 9 writing systems in turn",
       [] {
         std::string text;
         for (int i = 0; i < 223; ++i) {
           for (unsigned base : {0x0627u, 0x0915u, 0x0E01u, 0x05D0u, 0x10A0u, 0x0531u, 0x1200u, 0x0B85u, 0x0D05u}) {
             text += codepoints(base + unsigned(i % 20), 1, 0);
           }
         }
         return texts(std::vector<std::string>(20, text));
       }},
      {"text", "20 texts of 2,000 letters each in its own bidi embedding",
       [] { return texts(std::vector<std::string>(20, repeat("\xe2\x80\xab" "a" "\xe2\x80\xaa" "\xd7\x90", 500))); }},
      {"text", "20 texts of 2,000 rare code points (private use, unassigned)",
       [] { return texts(std::vector<std::string>(20, codepoints(0xE000, 1000, 0) + codepoints(0x2FFF0, 1000, 0))); }},
      {"text", "20 distinct texts of 2,000 letters",
       [=] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(std::to_string(i) + letters.substr(0, 1990));
         return texts(bodies);
       }},
      {"text", "20 distinct texts of 2,000 words",
       [] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(std::to_string(i) + repeat("ab ", 666));
         return texts(bodies);
       }},
      {"text", "20 distinct texts of 2,000 letters (chat table)",
       [=] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(std::to_string(i) + letters.substr(0, 1990));
         return chatTexts(bodies);
       }},
      {"text", "20 distinct texts of 2,000 words (chat table)",
       [] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(std::to_string(i) + repeat("ab ", 666));
         return chatTexts(bodies);
       }},
      {"text", "a burst of 20 room comments of 2,000 letters",
       [=] {
         std::vector<std::string> bodies;
         for (int i = 0; i < 20; ++i) bodies.push_back(std::to_string(10 + i) + letters.substr(0, 1990));
         return roomComments(bodies);
       }},
      {"text", "3,000 distinct texts of 2,000 letters, 20 a turn",
       [=] { return measuredOnly(3000, letters); }},
      {"text", "a burst of 200 replies of 2,000 letters", [=] { return texts(std::vector<std::string>(200, letters)); }},
      {"text", "20 texts alternating Hebrew and Latin letters",
       [] { return texts(std::vector<std::string>(20, repeat("\xd7\x90" "a", 1000))); }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  std::printf("%s\n", bench::machineLine().c_str());
  std::printf("%-7s %-42s %-30s %-30s %-24s %s\n", "kind", "case", "longest turn (ms)", "its CPU, longest (ms)",
              "peak RSS (MB)", "outcome");
  const auto all = cases();
  for (const auto& c : all) {
    if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& o) {
          return std::string(c.name).find(o) != std::string::npos;
        })) {
      continue;
    }
    std::vector<double> longest, longestCpu, peak;
    std::string note;
    for (int round = 0; round < rounds; ++round) {
      // A child of its own for each round: its peak memory is the case's alone.
      int fds[2];
      if (pipe(fds) != 0) return 1;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        ui::Screen::main().setSize({375, 667});
        const Outcome o = c.run();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const std::string line = std::to_string(o.longest) + " " + std::to_string(o.longestCpu) + " " +
                                 std::to_string(usage.ru_maxrss / 1024.0) + " " + o.note +
                                 "; longest: turn " + std::to_string(o.longestAt) + " of " + std::to_string(o.turns);
        if (write(fds[1], line.data(), line.size()) < 0) _exit(2);
        _exit(0);
      }
      close(fds[1]);
      std::string line;
      char buffer[4096];
      for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, std::size_t(n));
      close(fds[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      double ms = 0, cpu = 0, mb = 0;
      int used = 0;
      if (std::sscanf(line.c_str(), "%lf %lf %lf %n", &ms, &cpu, &mb, &used) < 3) {
        note = "the child failed";
        continue;
      }
      longest.push_back(ms);
      longestCpu.push_back(cpu);
      peak.push_back(mb);
      note = line.substr(std::size_t(used));
    }
    std::printf("%-7s %-42s %-30s %-30s %-24s %s\n", c.kind, c.name, bench::describe(bench::spreadOf(longest), "%.1f").c_str(),
                bench::describe(bench::spreadOf(longestCpu), "%.1f").c_str(),
                bench::describe(bench::spreadOf(peak), "%.0f").c_str(), note.c_str());
    std::fflush(stdout);
  }
}
