/* kovdial.so: preloaded into DOSBox when one of its serial ports is a modem.
 * DOSBox's modem makes its calls with a blocking connect(), and the whole
 * emulation stands still until it returns: for a host that never answers
 * that is the kernel's SYN retries, two minutes and more. Here a blocking
 * TCP connect gives up after CONNECT_SECONDS as though the call had timed
 * out, and the modem says NO CARRIER. A call to a port of this machine that nobody listens on
 * yet can meet itself (the kernel gave the socket that very port as its own
 * and the two halves of the handshake answer each other): that is no call
 * either, and is refused. Every other call goes through as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#define CONNECT_SECONDS 10

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

/* The socket is connected to itself. */
static int SelfConnected(int fd) {
  struct sockaddr_storage mine, peer;
  socklen_t mineLen = sizeof mine, peerLen = sizeof peer;
  memset(&mine, 0, sizeof mine);
  memset(&peer, 0, sizeof peer);
  if (getsockname(fd, (struct sockaddr*)&mine, &mineLen) != 0 ||
      getpeername(fd, (struct sockaddr*)&peer, &peerLen) != 0 || mine.ss_family != peer.ss_family)
    return 0;
  if (mine.ss_family == AF_INET) {
    const struct sockaddr_in* a = (const struct sockaddr_in*)&mine;
    const struct sockaddr_in* b = (const struct sockaddr_in*)&peer;
    return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
  }
  if (mine.ss_family == AF_INET6) {
    const struct sockaddr_in6* a = (const struct sockaddr_in6*)&mine;
    const struct sockaddr_in6* b = (const struct sockaddr_in6*)&peer;
    return a->sin6_port == b->sin6_port && memcmp(&a->sin6_addr, &b->sin6_addr, 16) == 0;
  }
  return 0;
}

int connect(int fd, const struct sockaddr* addr, socklen_t len) {
  static connect_fn real;
  if (real == NULL) real = (connect_fn)dlsym(RTLD_NEXT, "connect");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  int type = 0;
  socklen_t typeLen = sizeof type;
  const int flags = fcntl(fd, F_GETFL);
  if (addr == NULL || (addr->sa_family != AF_INET && addr->sa_family != AF_INET6) || flags < 0 ||
      (flags & O_NONBLOCK) != 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 ||
      type != SOCK_STREAM)
    return real(fd, addr, len);

  /* Linux bounds a blocking connect by the socket's send timeout. */
  struct timeval old;
  socklen_t oldLen = sizeof old;
  const int haveOld = getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &old, &oldLen) == 0;
  const struct timeval bound = {CONNECT_SECONDS, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  const int result = real(fd, addr, len);
  const int error = errno;
  if (haveOld) setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &old, sizeof old);
  if (result == 0 && SelfConnected(fd)) {
    shutdown(fd, SHUT_RDWR);
    errno = ECONNREFUSED;
    return -1;
  }
  errno = result < 0 && error == EINPROGRESS ? ETIMEDOUT : error;
  return result;
}
