// A stand-in for the relay server in the plug-in's tests: a TCP listener and a UDP socket on one
// loopback port that the test picks, with bounded waits for what the plug-in sends. Built on
// Asio, so that the same tests run on Linux and on Windows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skyweave::testing {

class LoopbackServer {
 public:
  LoopbackServer();  // binds TCP and UDP to 127.0.0.1 on one free port
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT", the plug-in's server setting for this server.
  std::string setting() const;

  // Accepts a waiting connection, if any; true once a client is connected.
  bool acceptPending();
  // Reads what the client sent on the stream since the last call (accepting first if needed).
  std::string readStream();
  // Reads every datagram waiting; remembers the sender so that sendDatagram can answer.
  std::vector<std::string> readDatagrams();

  void sendStream(const std::string& bytes);
  void sendDatagram(const std::string& bytes);
  // Sends bytes to the client's datagram port from a socket of its own on another port of the
  // server's address (as a server that answers from a second socket would), or on another
  // loopback address, 127.0.0.2 (as a stranger who found the port would).
  void sendDatagramFromAnotherPort(const std::string& bytes);
  void sendDatagramFromAnotherAddress(const std::string& bytes);
  // True when the client closed its end of the stream.
  bool streamClosed();
  // True when the client reset the stream (which may discard what it sent last) instead of
  // closing it.
  bool streamReset();

  // Calls step (which should advance the simulator) until done() holds or maxSteps steps have
  // passed; returns whether it held. done() may consume what it looks at: it is not asked twice
  // once it holds.
  static bool pollUntil(const std::function<bool()>& done, const std::function<void()>& step,
                        int maxSteps = 2000);

 private:
  struct Sockets;
  std::unique_ptr<Sockets> sockets_;
  int port_ = 0;
  bool closed_ = false;
  bool reset_ = false;
};

}  // namespace skyweave::testing
