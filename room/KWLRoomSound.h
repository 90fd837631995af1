#pragma once
// Plays a room sound by the name a server gift carries: plain names only, looked up as
// "<name>.wav" in the application's sounds folder. Main queue only.
#include <cstdint>
#include <optional>
#include <string_view>

// The play's id (to stop it), or nothing for a refused name or a missing file.
std::optional<std::uint64_t> kwl_playRoomSound(std::string_view name);
void kwl_stopRoomSound(std::uint64_t id);
