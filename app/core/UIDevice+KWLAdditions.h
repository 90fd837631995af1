#pragma once
// The device: its identifier kept in the keychain, and its model. Any thread.
#include <optional>
#include <string>

// Keychain item of the device identifier: service = the bundle name, this account.
inline constexpr const char* KWLAcountName = "KWLAcountName";

// The identifier stored in the keychain; when there is none, a new vendor identifier
// (a random UUID) is stored and returned. When it cannot be stored, this call's
// identifier is still returned (the next call makes and tries to store another).
std::string kwl_uniqueIdentifier();
// The hardware model identifier (the machine field of uname, such as "x86_64").
std::string kwl_platformString();
bool kwl_isIphone4OrIphone4S();  // the model identifier contains "iPhone4"
bool kwl_isIphone5Or5C();        // the model identifier contains "iPhone5"
// Replaces the model identifier (tests); nullopt reads uname again.
void kwl_setPlatformString(std::optional<std::string> model);
