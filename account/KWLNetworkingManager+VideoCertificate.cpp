/*
 * Posts a recorded video as a single file part with no other fields, and turns any successful
 * reply into true.
 */
#include "account/KWLNetworkingManager+VideoCertificate.h"

#include "network/KWLFeatureCall.h"

rx::Signal<bool> KWLNetworkingManagerVideoCertificate::uploadVideoCertificate(std::string videoData,
                                                                              const std::string& fileName) {
  // The bytes move into one shared, constant buffer: copies of the form callback then share it
  // instead of duplicating the video.
  auto data = std::make_shared<const std::string>(std::move(videoData));
  return KWLNetworkingManager::kwl_POST("/api/v4/updateVideoCertificate", foundation::Value::object(),
                                        [data, fileName](net::MultipartForm& form) {
                                          form.addFileData("file", fileName, "video/mpeg", *data);
                                        })
      .map([](const net::HttpReply&) { return true; });
}
