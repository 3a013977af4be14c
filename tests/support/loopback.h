// loopback.h - a TCP connection on the loopback, as a BBS's telnet server
// has one with its caller: for the tests and benchmarks that hand the door
// the server's end.
#pragma once

// The caller's (client's) end and the server's (accepted) end, both
// close-on-exec; false when the connection cannot be made.
bool loopback_connection(int* client, int* server);
