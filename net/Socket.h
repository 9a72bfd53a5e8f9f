#pragma once
// Small helpers over POSIX sockets, shared by the session and the DVR simulator.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Events.h"

namespace quillo::net {

// The system's message text for a socket error code.
std::string SocketErrorText(int error);

// Resolves host (a name, dotted IPv4 or IPv6 text) to one address with port,
// IPv4 preferred. numericOnly refuses names. A name is resolved on a helper
// thread so that a set stop event ends the wait at once (false); the
// resolution then finishes on its own.
bool ResolveHost(const std::string& host, uint16_t port, bool numericOnly, const ManualResetEvent& stop,
                 sockaddr_storage& out, socklen_t& outLength);

bool SetBlocking(int fd, bool blocking);
// Shuts both directions down and closes; fd becomes -1. No-op for -1.
void CloseSocket(int& fd);

// Sends every byte (blocking socket); false on an error or a closed peer.
bool SendAll(int fd, const void* data, size_t length);

// A TCP socket listening on 127.0.0.1 only; port 0 picks a free one. Returns
// the socket (or -1, with errno set) and the port it listens on.
int ListenLoopback(uint16_t port, int backlog, uint16_t& boundPort);

}  // namespace quillo::net
