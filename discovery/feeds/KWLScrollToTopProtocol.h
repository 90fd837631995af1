#pragma once
// What a paging container asks of its pages: whether the page's main list takes the
// status-bar tap, and scrolling it to the top (the Watch tab's feeds then refresh). Main
// thread only.
class KWLScrollToTopProtocol {
 public:
  virtual ~KWLScrollToTopProtocol() = default;
  virtual void setScrollToTopEnabled(bool enabled) = 0;
  virtual void scrollToTop() = 0;
};
