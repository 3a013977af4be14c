#include "fuzz/fuzz_dir.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void fuzz_enter_scratch_dir() {
    static bool entered = false;
    if (entered) return;
    char name[] = "/tmp/skrivel-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) std::abort();
    entered = true;
}

void fuzz_write_file(const char* name, const void* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void fuzz_write_file(const char* name, const std::string& text) {
    fuzz_write_file(name, text.data(), text.size());
}

void fuzz_remove_file(const char* name) { unlink(name); }
