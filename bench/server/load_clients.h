// The clients of the load runs: sessions that log in to the relay from loopback addresses of
// their own, and the position reports they send. Every pilot of a run has its own address, as
// pilots on the network do, so that only an attack from one address meets the per-address caps.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace skyweave::bench {

// Address n (from 0) of a block of loopback addresses: 127.<block>.<n / 250>.<1 + n % 250>.
std::string loopbackAddressOf(int block, int n);

struct ClientSetup {
  int clientId;
  std::string user;
  std::string address;         // the client's own loopback address
  bool identify = true;        // plane, callsign and crew lines after the login
  int streamReceiveBytes = 0;  // 0: the system's default
  int datagramReceiveBytes = 0;
  std::string password = "pw";
};

struct Client {
  int clientId = -1;
  int tcp = -1;
  int udp = -1;
  float latitude = 0, longitude = 0;
  int port = 0;  // the relay's it logged in to, where its reports go
};

// Connects to the relay on 127.0.0.1:port and sends the login (and identity) lines; the UDP
// socket is bound to the same address. Throws std::runtime_error when it cannot connect.
Client connectClient(int port, const ClientSetup& setup);
void closeClient(Client& client);

// Sends each client's report once (sent at time 0: never inside a measuring window).
void reportOnce(int port, const std::vector<Client>& clients);

// A report of the client's place whose fortieth value, which the relay forwards verbatim, is
// the sending time in microseconds.
std::string reportOf(const Client& client, long long sentMicros);
// The sending time a relayed record carries, or -1.
long long sentMicrosOf(std::string_view record);

// Reads and forgets whatever the stream holds now; false once the server has closed it.
bool drainStream(int tcp);

long long nowMicros();

}  // namespace skyweave::bench
