// For the network tests: a port of this machine picked at run time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace platform::testing {

// A port of 127.0.0.1 that is free for the type (SOCK_STREAM or
// SOCK_DGRAM), picked at random below the system's range of ports for
// outgoing connections: a call to a port of that range that nobody listens
// on yet can meet itself (TCP's simultaneous open), and a side that
// redials would then talk to its own echo.
inline int FreePort(int type) {
  int low = 32768;
  if (std::FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(range, "%d", &low) != 1) low = 32768;
    std::fclose(range);
  }
  const int first = low > 11024 ? low - 10000 : 1024;
  const int last = low > first ? low - 1 : 65535;
  std::random_device seed;
  std::uniform_int_distribution<int> pick(first, last);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = pick(seed);
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

}  // namespace platform::testing
