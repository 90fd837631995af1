#include "models/sharing/KWLShareKvs.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLShareKvs::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLShareKvs::weiboContent_>("weiboContent", "weibo_content")
        .map<&KWLShareKvs::weiboImage_>("weiboImage", "weibo_image")
        .map<&KWLShareKvs::wechatContent_>("wechatContent", "weixin_content")
        .map<&KWLShareKvs::wechatImage_>("wechatImage", "weixin_image")
        .map<&KWLShareKvs::wechatTitle_>("wechatTitle", "weixin_title")
        .map<&KWLShareKvs::wechatURL_>("wechatURL", "weixin_url")
        .map<&KWLShareKvs::qqContent_>("qqContent", "qq_content")
        .map<&KWLShareKvs::qqImage_>("qqImage", "qq_image")
        .map<&KWLShareKvs::qqTitle_>("qqTitle", "qq_title")
        .map<&KWLShareKvs::qqURL_>("qqURL", "qq_url")
        .map<&KWLShareKvs::facebookContent_>("facebookContent", "facebook_content")
        .map<&KWLShareKvs::facebookImage_>("facebookImage", "facebook_image")
        .map<&KWLShareKvs::facebookTitle_>("facebookTitle", "facebook_title")
        .map<&KWLShareKvs::facebookURL_>("facebookURL", "facebook_url")
        .map<&KWLShareKvs::twitterContent_>("twitterContent", "twitter_content")
        .map<&KWLShareKvs::twitterImage_>("twitterImage", "twitter_image")
        .map<&KWLShareKvs::twitterTitle_>("twitterTitle", "twitter_title")
        .map<&KWLShareKvs::twitterURL_>("twitterURL", "twitter_url");
    return t;
  }();
  return table;
}
