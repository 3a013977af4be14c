// The reason of the last failed file service, for host_file_error.
#include "platform/host.h"
#include "platform/dos/dos_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
char last_error[128] = "";
}

bool dos_failed() { return dos_failed(std::strerror(errno)); }

bool dos_failed(const char* why) {
    std::snprintf(last_error, sizeof last_error, "%s", why);
    return false;
}

const char* host_file_error() { return last_error; }
