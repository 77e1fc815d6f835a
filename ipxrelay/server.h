// The relay on a UDP socket: what comes in goes to the relay's decisions
// with the time of the system's steady clock, and what they give is sent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ipxrelay/relay.h"

namespace ipxrelay {

using LogLine = std::function<void(const std::string& line)>;

class Server {
 public:
  // A socket bound to the address (port 0: one the system picks); nothing,
  // and the errno value in *error, when it cannot be had.
  static std::unique_ptr<Server> Open(const Address& bind, const Limits& limits, int* error);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Where it listens (the port the system picked, for port 0).
  const Address& Bound() const { return bound_; }
  // Serves until `stop` (a descriptor: a pipe's end, a signalfd) can be
  // read, then logs its last line.
  void Run(int stop, const LogLine& log);

 private:
  Server(int fd, const Address& bound, const Limits& limits);
  int fd_;
  Address bound_;
  Relay relay_;
};

// A relay served by a thread of its own for as long as the object lives
// (the thread takes no signals).
class Background {
 public:
  static std::unique_ptr<Background> Start(const Address& bind, const Limits& limits, LogLine log,
                                           int* error);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  const Address& Bound() const { return server_->Bound(); }

 private:
  Background() = default;
  std::unique_ptr<Server> server_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace ipxrelay
