#pragma once
// Where the live half writes its log lines (one line each, without a newline). Lines
// never carry a publish credential.
#include <functional>
#include <string>

using LiveLogger = std::function<void(const std::string& line)>;
