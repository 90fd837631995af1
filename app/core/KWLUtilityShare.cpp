// The share texts of one social network, picked from the server's texts per network.
#include "app/core/KWLUtility.h"
#include "models/sharing/KWLShareContent.h"
#include "models/sharing/KWLShareKvs.h"

std::shared_ptr<KWLShareContent> KWLUtility::getShareContentWithType(long type,
                                                                     const std::shared_ptr<KWLShareKvs>& kvs) {
  auto content = std::make_shared<KWLShareContent>();
  if (!kvs) return content;
  switch (type) {
    case 6:  // Twitter
      content->setContentURLPath(kvs->twitterURL());
      content->setContentTitle(kvs->twitterTitle());
      content->setImageURLPath(kvs->twitterImage());
      content->setContentDescription(kvs->twitterContent());
      break;
    case 5:  // Facebook
      content->setContentURLPath(kvs->facebookURL());
      content->setContentTitle(kvs->facebookTitle());
      content->setImageURLPath(kvs->facebookImage());
      content->setContentDescription(kvs->facebookContent());
      break;
    case 2:  // Weibo: only the description and the image
      content->setImageURLPath(kvs->weiboImage());
      content->setContentDescription(kvs->weiboContent());
      break;
    default:  // WeChat friends, Moments and every other type
      content->setContentURLPath(kvs->wechatURL());
      content->setContentTitle(kvs->wechatTitle());
      content->setImageURLPath(kvs->wechatImage());
      content->setContentDescription(kvs->wechatContent());
      break;
  }
  return content;
}
