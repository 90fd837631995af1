#pragma once
// What the photo cards show of a post, apart from the model. Main thread (the thumbnail
// size comes from the main screen).
#include <string>

class KWLPhoto;

// True exactly when the post's permissions list "delete_photo".
bool kwl_canBeDeletedByCurrentUser(const KWLPhoto& photo);
// The remaining time before the server destroys the post, by the current clock: whole
// hours ("%@小时后销毁") from one hour on, else whole minutes, at least 1 ("%@分钟后销毁");
// whole days are dropped first.
std::string kwl_timeToDestroy(const KWLPhoto& photo);
// Sets the thumbnail URL from the media's image: the image-service form in mode 1, format
// "jpg", twice the photo grid cell wide and as high as that width scaled to the screen.
void kwl_generateThumbnailURL(KWLPhoto& photo);
