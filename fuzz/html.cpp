// An in-app page's markup against the measure taken before its layout (HtmlViewBounds):
// the input is the page itself. Nothing may crash, and a page the measure lets through must
// hold to the bounds the layout relies on: gumbo's tree of it nests no deeper than the depth
// bound and its tables no deeper than theirs (measured here again, apart from the code under
// test). The pre-scan's answer must not depend on the limit in the wrong direction.
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/ui/HtmlViewBounds.h"

namespace {

constexpr std::size_t kMaxPage = 4u << 20;  // the web view's own bound
constexpr const char* kMasterCss = "html, body, div, p { display: block; } td, th { display: table-cell; }";

void checkTree(std::string_view html) {
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!output) return;
  struct Step {
    const GumboNode* node;
    int depth;
    int tables;
  };
  std::vector<Step> pending{{output->root, 1, 0}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.node->type != GUMBO_NODE_ELEMENT && step.node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = step.node->v.element;
    const int tables = step.tables + (element.tag == GUMBO_TAG_TABLE ? 1 : 0);
    FUZZ_CHECK(step.depth <= ui::HtmlViewBounds::kMaxDepth);
    FUZZ_CHECK(tables <= ui::HtmlViewBounds::kMaxTableDepth);
    for (unsigned i = 0; i < element.children.length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(element.children.data[i]), step.depth + 1, tables});
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxPage) return 0;
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string passed = ui::htmlBoundPassed(html, kMasterCss);
  if (passed.empty()) checkTree(html);
  if (ui::htmlMarkupNestsDeeperThan(html, 64)) FUZZ_CHECK(ui::htmlMarkupNestsDeeperThan(html, 32));
  return 0;
}
