#pragma once
// An unpredictable text for one OAuth request's state or one share report's identifier:
// 32 hexadecimal digits from the system's random source. Any thread.
#include <string>

std::string kwl_randomOAuthState();
