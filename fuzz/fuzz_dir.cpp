#include "fuzz/fuzz_dir.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

namespace {

char scratch[] = "/tmp/skrivel-fuzz-XXXXXX";

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// libFuzzer ends a timed run with exit(), so the directory goes with the run;
// a crash leaves it for the finding's reader.
void remove_scratch_dir() {
    if (chdir("/") == 0) nftw(scratch, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}   // namespace

void fuzz_enter_scratch_dir() {
    static bool entered = false;
    if (entered) return;
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) std::abort();
    std::atexit(remove_scratch_dir);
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
