// fuzz_exit.h - running code that ends the program, many times in one process.
//
// The door ends through exit() with its exit handler.  Under the fuzzer that
// would end the whole run, so every fuzz target is linked with
// -Wl,--wrap=exit,--wrap=atexit: inside fuzz_call, atexit only records the
// handler, and exit runs the recorded handlers in reverse order, as exit
// would, and returns to fuzz_call.  Outside fuzz_call (the fuzzer's own exit)
// both behave as usual.
#pragma once

// Runs body(arg); returns the exit code when it ended through exit, or -1
// when it returned.
int fuzz_call(void (*body)(void*), void* arg);
