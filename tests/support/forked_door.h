// forked_door.h - the door's serial layer run in a child process, for the
// host tests that are the caller on the other end of a real line: the child
// is the door after start-up, the test process the caller.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// `body` runs in a child as a door would after start-up; its result is the
// child's exit code.
pid_t fork_door(const std::function<int()>& body);
// Waits for the child: its exit code, 128 + the signal when one ended it.
int exit_code(pid_t pid);
// COM1 at 38400 8N1 on the line already chosen, as door_init leaves it, for
// the time of `body`; its result.
int run_on_com1(const std::function<int()>& body);
// The bytes the door received until `end`, or "" when five seconds pass
// without one.
std::string bytes_until(int end);
