// The current drive and directory, for the sysop's return from the shell.
#include "platform/host.h"

#include <unistd.h>

bool host_dir_get(char* buf, size_t size) { return getcwd(buf, size) != nullptr; }

bool host_dir_set(const char* path) { return chdir(path) == 0; }
