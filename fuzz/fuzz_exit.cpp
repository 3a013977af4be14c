#include "fuzz/fuzz_exit.h"

#include <csetjmp>
#include <vector>

extern "C" {
[[noreturn]] void __real_exit(int code);
int __real_atexit(void (*handler)());
}

namespace {

bool active = false;
bool exiting = false;
std::jmp_buf exit_point;
int exit_code = 0;
std::vector<void (*)()> handlers;

}   // namespace

int fuzz_call(void (*body)(void*), void* arg) {
    handlers.clear();
    active = true;
    exiting = false;
    if (setjmp(exit_point) == 0) {
        body(arg);
        active = false;
        return -1;
    }
    active = false;
    return exit_code;
}

extern "C" {

int __wrap_atexit(void (*handler)()) {
    if (!active) return __real_atexit(handler);
    handlers.push_back(handler);
    return 0;
}

[[noreturn]] void __wrap_exit(int code) {
    if (!active) __real_exit(code);
    // An exit from inside an exit handler ends the handlers, as it would
    // end a real program.
    if (!exiting) {
        exiting = true;
        exit_code = code;
        while (!handlers.empty()) {
            void (*h)() = handlers.back();
            handlers.pop_back();
            h();
        }
    }
    std::longjmp(exit_point, 1);
}

}   // extern "C"
