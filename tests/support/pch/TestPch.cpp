// The one source of the test executables' precompiled header target: it compiles the header
// once, and the test executables reuse it.
