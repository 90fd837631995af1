#pragma once
// The process's allocator settings, made once at program start before other threads run.
//
// glibc gives threads their own malloc arenas, up to eight per core. The media player's
// engines start and end threads with every stream (a room left, a stream reopened after a
// network fault), and each arena keeps the pages freed in it resident; a viewer swiping
// for an hour grew by half a megabyte a minute with no growth in live data. Two arenas hold
// far less idle memory, and the threads of one process rarely contend for them.
//
// Threads: call from main() before starting threads.
namespace foundation {

// Limits malloc to two arenas with glibc; does nothing with other C libraries.
void limitAllocatorArenas();

// Hands the pages freed in glibc's arenas back to the system. Does nothing with other C
// libraries, nor where a sanitizer's allocator stands in for glibc's: glibc's malloc is then
// never set up, and its trim sets it up on first use, which two threads trimming at once
// do both, leaving an arena counted for one thread and held by two (the second thread's
// end aborts the process in glibc, or the setup itself crashes).
// Threads: any thread.
void releaseFreedMemory();

}  // namespace foundation
