#include "tests/support/forked_door.h"

#include "comm/com.h"
#include "door/door_info.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

pid_t fork_door(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) std::exit(body());
    return pid;
}

int exit_code(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_on_com1(const std::function<int()>& body) {
    door_info.baud = 38400;
    door_info.com_port = 1;
    com_open(1);
    com_set_port(38400, 8, 0, 1);
    int code = body();
    com_close();
    return code;
}

std::string bytes_until(int end) {
    std::string got;
    for (int b; (b = com_get_byte_timeout(5)) != -1;) {
        if (b == end) return got;
        got += static_cast<char>(b);
    }
    return "";
}
