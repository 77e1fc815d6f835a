/* kovdial.so: preloaded into DOSBox when one of its serial ports is a modem.
 * DOSBox's modem makes its calls with a blocking connect(), and the whole
 * emulation stands still until it returns: for a host that never answers
 * that is the kernel's SYN retries, two minutes and more. Here a blocking
 * TCP connect gives up after CONNECT_SECONDS (kConnectSeconds in
 * platform/exec/dosbox.h) as though the call had timed out, and the modem
 * says NO CARRIER. Every other call goes through as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/time.h>

#define CONNECT_SECONDS 10

typedef int (*connect_fn)(int, const struct sockaddr*, socklen_t);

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
  errno = result < 0 && error == EINPROGRESS ? ETIMEDOUT : error;
  return result;
}
