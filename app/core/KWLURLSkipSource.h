#pragma once

// Where a link handed to the app-link router comes from.
enum class KWLURLSkipSource : unsigned char {
  Unknown = 0,
  InApp,        // a person's tap inside the application (chat, banners, options, wallet)
  ProductPage,  // a page of the product's own site in the in-app web page
  OtherPage,    // any other web page
};
