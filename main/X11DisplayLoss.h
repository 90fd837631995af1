#pragma once
// A lost X display for the window host. On a broken connection Xlib's default handler calls
// exit() on the spot, with the program's other threads (a recorder, its GPU queue) still
// running into what exit tears down. Kept apart from the host because Xlib's headers define
// names (Status, Window, None) that the toolkit's own headers use. Main thread only.
struct SDL_Window;

// When `window` is on X11, has `onLost` called on the main thread (inside the SDL call that
// found the connection broken) instead of Xlib's default; `onLost` must end the process, and
// returning from it ends it with status 1. False when the window is not on X11.
bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)());
