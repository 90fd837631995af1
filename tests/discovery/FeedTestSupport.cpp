/*
 * Turns lists of broadcast identifiers into JSON replies that the fake API server hands out page
 * by page, and turns a view model's rows back into short strings that a test can compare. A test
 * first serves its pages, then subscribes through watch, starts a fetch, and pumps the main loop
 * until enough reload values have been collected. Subscriptions live in the fixture and end with
 * the test.
 */
#include "tests/discovery/FeedTestSupport.h"

#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/FileSystem.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {

// Identifier 7 gives "live 7", 7 viewers and broadcaster 1007. `extra` holds bare members without
// braces or a leading comma, since the comma is added here.
std::string broadcastJson(std::int64_t id, const std::string& extra) {
  const std::string n = std::to_string(id);
  return R"({"id": )" + n + R"(, "title": "live )" + n + R"(", "n_watching": )" + n +
         R"(, "user": {"id": )" + std::to_string(1000 + id) + R"(, "username": "host )" + n +
         R"(", "avatar_url": "http://127.0.0.1:9/avatar/)" + n + R"(.jpg"})" + (extra.empty() ? "" : ", " + extra) + "}";
}

std::string feedReply(const std::vector<std::int64_t>& ids, const std::string& nextUrl, const std::string& extraData) {
  std::string list;
  for (auto id : ids) list += (list.empty() ? "" : ", ") + broadcastJson(id);
  return R"({"meta": {"success": true, "next_url": )" + (nextUrl.empty() ? std::string("null") : "\"" + nextUrl + "\"") +
         R"(}, "data": {"broadcasts": [)" + list + "]" + (extraData.empty() ? "" : ", " + extraData) + "}}";
}

void FeedTest::SetUp() {
  RoomTest::SetUp();
  signIn(42);
}

void FeedTest::TearDown() {
  // Disposed before the base teardown because the callbacks write into this fixture's vectors.
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
  RoomTest::TearDown();
}

void FeedTest::useServedVariant(const std::string& bundleId) {
  const std::string path = dataRoot().path() + "/variant-config.json";
  const std::string text = R"({"variants": {")" + bundleId + R"(": {"APISecretKey": "ios:test-secret-0001"}},)"
                           R"( "servers": {"domestic": {"production": ")" + api.origin() + R"(/", "test": ")" +
                           api.origin() + R"("}, "international": {"production": ")" + api.origin() +
                           R"(/", "test": ")" + api.origin() + R"("}}})";
  // The file must exist before useConfiguration reads its path. A failed write leaves this helper
  // only; the calling test goes on.
  ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
  useVariant(bundleId);
  useConfiguration(path);
}

void FeedTest::servePages(const std::string& path, std::vector<std::string> pages) {
  // The pages are captured by value because the handler runs long after this call returns.
  api.route(path, [pages](const FakeRequest& request) {
    std::size_t page = 1;
    if (request.query.rfind("page=", 0) == 0) page = std::stoul(request.query.substr(5));
    // "page=2" picks pages[1]. Page 0 is turned away first, as page - 1 would wrap around; a page
    // past the end answers 404.
    if (page == 0 || page > pages.size()) return FakeReply::json(R"({"meta": {"error_message": "no page"}})", 404);
    return FakeReply::json(pages[page - 1]);
  });
}

void FeedTest::watch(KWLLiveBaseViewModel& model) {
  subscriptions_.push_back(model.reloadSubject().subscribe([this](const KWLLiveReload& r) { reloads.push_back(r); }));
  subscriptions_.push_back(model.loadFinishSignal().subscribe([this](const bool& v) { loadFinishValues.push_back(v); }));
}

bool FeedTest::waitForReloads(std::size_t count) {
  return pumpUntil([&] { return reloads.size() >= count; });
}

std::vector<std::string> FeedTest::rowsOf(const KWLLiveBaseViewModel& model) {
  std::vector<std::string> out;
  for (long i = 0; i < model.numberOfLives(); ++i) {
    const auto row = model.liveCellViewModelAtIndex(i);
    auto card = std::dynamic_pointer_cast<KWLLiveCardCellViewModel>(row);
    // The broadcast is tested first, so a card that has one is listed by identifier whatever else
    // it holds.
    if (row->live() && row->live()->broadcastID()) {
      out.push_back(std::to_string(*row->live()->broadcastID()));
    } else if (card && !card->modelArray().empty()) {
      out.push_back("label");
    } else if (card && card->showRecommendOrBackCell()) {
      out.push_back("back");
    } else {
      out.push_back("?");
    }
  }
  return out;
}

}  // namespace kwltest
