/*
 * Supplies no disk store for images: the caller gets a null pointer.
 */
#include "app/KWLCacheManager.h"
std::shared_ptr<KWLImageDiskStore> KWLDefaultImageDiskStore() { return nullptr; }
