#pragma once
// What the photo cards show of a post, apart from the model. Main thread (the thumbnail
// size comes from the main screen).
#include <string>

#include "platform/ui/AttributedString.h"

class KWLPhoto;
class KWLPhotoComment;

// True exactly when the post's permissions list "delete_photo".
bool kwl_canBeDeletedByCurrentUser(const KWLPhoto& photo);
// The remaining time before the server destroys the post, by the current clock: whole
// hours ("%@小时后销毁") from one hour on, else whole minutes, at least 1 ("%@分钟后销毁");
// whole days are dropped first.
std::string kwl_timeToDestroy(const KWLPhoto& photo);
// Sets the thumbnail URL from the media's image: the image-service form in mode 1, format
// "jpg", twice the photo grid cell wide and as high as that width scaled to the screen.
void kwl_generateThumbnailURL(KWLPhoto& photo);

// The remaining-time text, white regular 12; built anew each time.
ui::AttributedString kwl_formatRemainingTime(const KWLPhoto& photo);
// The same, built at the first call and then kept with the post.
ui::AttributedString kwl_attribuedTimeToDestory(const KWLPhoto& photo);
// The heart, a space, and "%@次赞" with the likes (or "还未收到赞"), accent colour, 14.
ui::AttributedString kwl_attributedLikeString(const KWLPhoto& photo);
// The author's name (accent colour), a space, the trimmed description or "限时照片" (grey);
// built at the first call and then kept with the post.
ui::AttributedString kwl_attributedDescription(const KWLPhoto& photo);
// The owner's name and a space (accent colour), the body as written (grey); kept with the
// comment after the first call.
ui::AttributedString kwl_attributedContent(const KWLPhotoComment& comment);
