#pragma once
// What a live feed view model tells its screen after each fetch: the list changed (reload
// it), a recommended page came with its tip text (reload and show the tip), or the fetch
// failed (end the refresh animation, keep the list). A value; main queue.
#include <string>

#include "platform/rx/Error.h"

struct KWLLiveReload {
  enum class Kind {
    unknown = 0,
    changed,  // the list changed
    tip,      // a recommended page was applied; `tip` is the text to show
    failed,   // the fetch failed (network, server, end of the list, refused); `error` says why
  };
  Kind kind = Kind::unknown;
  std::string tip;
  rx::Error error;

  static KWLLiveReload changed() { return {Kind::changed, {}, {}}; }
  static KWLLiveReload withTip(std::string text) { return {Kind::tip, std::move(text), {}}; }
  static KWLLiveReload failure(rx::Error e) { return {Kind::failed, {}, std::move(e)}; }
  bool isError() const { return kind == Kind::failed; }
};
