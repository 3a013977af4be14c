#include "tests/support/loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Listens on a free port of 127.0.0.1 for the one connection.
bool loopback_connection(int* client, int* server) {
    *client = *server = -1;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
              (*client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0 &&
              connect(*client, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
              (*server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
    close(listener);
    return ok;
}
