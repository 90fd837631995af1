#pragma once
// A lost X display for the window host. On a broken connection Xlib's default handler calls
// exit() on the spot, with the program's other threads (a recorder, its GPU queue) still
// running into what exit tears down. Kept apart from the host because Xlib's headers define
// names (Status, Window, None) that the toolkit's own headers use. Main thread only.
struct SDL_Window;

// When `window` is on X11, has `onLost` called on the main thread (inside the SDL call that
// found the connection broken) instead of Xlib's default; `onLost` must end the process, and
// returning from it ends it with status 1. Call it on the main thread. Another thread that
// meets the broken connection first (one waking the main loop through SDL) waits there,
// without returning into Xlib, until the main thread's own SDL call meets it and ends the
// process. False when the window is not on X11.
bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)());
// Whether some thread has met the broken connection (any thread).
bool x11DisplayLost();
