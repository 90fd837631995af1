#pragma once
// The server's share texts per social network, sent under "sharing_kvs" with a
// broadcast, a user or a photo. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLShareKvs : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, weiboContent)
  KWL_PROPERTY(std::optional<std::string>, weiboImage, setWeiboImage)
  KWL_READONLY_PROPERTY(std::optional<std::string>, wechatContent)
  KWL_READONLY_PROPERTY(std::optional<std::string>, wechatImage)
  KWL_READONLY_PROPERTY(std::optional<std::string>, wechatTitle)
  KWL_READONLY_PROPERTY(std::optional<std::string>, wechatURL)
  KWL_READONLY_PROPERTY(std::optional<std::string>, qqContent)
  KWL_READONLY_PROPERTY(std::optional<std::string>, qqImage)
  KWL_READONLY_PROPERTY(std::optional<std::string>, qqTitle)
  KWL_READONLY_PROPERTY(std::optional<std::string>, qqURL)
  KWL_READONLY_PROPERTY(std::optional<std::string>, facebookContent)
  KWL_READONLY_PROPERTY(std::optional<std::string>, facebookImage)
  KWL_READONLY_PROPERTY(std::optional<std::string>, facebookTitle)
  KWL_READONLY_PROPERTY(std::optional<std::string>, facebookURL)
  KWL_READONLY_PROPERTY(std::optional<std::string>, twitterContent)
  KWL_READONLY_PROPERTY(std::optional<std::string>, twitterImage)
  KWL_READONLY_PROPERTY(std::optional<std::string>, twitterTitle)
  KWL_READONLY_PROPERTY(std::optional<std::string>, twitterURL)
};
