#pragma once
// How comment lines and the user-enter banner report taps to the room overlay that owns
// them. Main queue only.
#include <memory>
#include <string>

class KWLUser;

class KWLBroadcastCommentCellDelegate {
 public:
  virtual ~KWLBroadcastCommentCellDelegate() = default;
  // Show the profile card of a line's sender (a user holding only its identifier).
  virtual void commentCellShowCard(const std::shared_ptr<KWLUser>& user) = 0;
  // Open the link of a system line.
  virtual void commentCellSkipURL(const std::string& url) = 0;
};
