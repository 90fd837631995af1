#pragma once
// A lost X display for the window host. On a broken connection Xlib's default handler calls
// exit() on the spot, with the program's other threads (a recorder, its GPU queue) still
// running into what exit tears down. Kept apart from the host because Xlib's headers define
// names (Status, Window, None) that the toolkit's own headers use. Main thread only, but for
// x11DisplayLost (any thread).
struct SDL_Window;

// When `window` is on X11, has `onLost` called on the main thread (inside the SDL call that
// found the connection broken) instead of Xlib's default; `onLost` must end the process, and
// returning from it ends it with status 1. Call it on the main thread. The program keeps
// every X call on the main thread (other threads wake its loop through a descriptor, not
// through SDL); should another thread meet the broken connection all the same, it waits
// there, without returning into Xlib, for the main thread's own end, and if that has not
// come within a second and a half (the main thread waits on a lock that thread holds),
// ends the process itself with status 1. SIGPIPE is ignored from then on (a write to the
// closed connection then fails into the handler instead of killing the process). False when
// the window is not on X11.
bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)());
// Whether some thread has met the broken connection (any thread).
bool x11DisplayLost();

// The socket of `window`'s X connection, or -1 when the window is not on X11. The main loop
// polls it (with its own wake-up descriptor) instead of waiting inside SDL.
int x11ConnectionFd(SDL_Window* window);
// Whether Xlib holds events already read from the connection that SDL has not taken yet (a
// poll of the socket would not see them). Main thread only.
bool x11EventsWaiting(SDL_Window* window);
