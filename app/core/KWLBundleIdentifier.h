#pragma once
// Chooses the running variant. The program's main calls KWLApplyBundleIdentifier once,
// before anything reads the data root or the key table. Main thread, at start-up.
#include <string>

// The default variant.
inline constexpr const char* KWLDefaultBundleIdentifier = "com.qtx.qtx";

// The bundle identifier from the command line ("--bundle-id ID" or "--bundle-id=ID"),
// else from $KWL_BUNDLE_ID, else KWLDefaultBundleIdentifier. An empty value counts as none.
std::string KWLBundleIdentifierFromArguments(int argc, const char* const* argv);

// Chooses as above and stores the choice in foundation::DataRoot; returns it.
std::string KWLApplyBundleIdentifier(int argc, const char* const* argv);
