#pragma once
// User-defaults keys of the start-up, shared by the application delegate and the sign-in
// screen: the review-build flag, the sign-in methods the server enabled, and the sign-in tips.
inline constexpr const char* KWLInReviewKey = "KWLInReviewKey";
inline constexpr const char* KWLLoginMethodKey = "KWLLoginMethodKey";
inline constexpr const char* KWLLoginTips = "KWLLoginTips";
