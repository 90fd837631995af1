#pragma once
// Keeps a navigation bar below the status-bar area while the status bar is hidden (during
// status-bar notices). Our navigation bar is made at y = 20 and draws its background 20
// points upward by itself, so only a bar that something moved to y = 0 needs this; screens
// that place bars themselves call it after their layout. Main thread only.
namespace ui {
class NavigationBar;
}

// With the status bar hidden and the bar at y = 0: moves the bar to y = 20 (x, width and
// height unchanged) and drops its running animations. Otherwise changes nothing.
void kwl_hook_layoutSubviews(ui::NavigationBar& bar);
