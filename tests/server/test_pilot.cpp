/*
 * Drives the relay server from a test as one client. The constructor connects a TCP stream and
 * binds a non-blocking UDP socket on the same local address. The send methods push plug-in
 * messages out on one socket or the other, and pump drains both sockets into the public records
 * and datagrams vectors. waitFor, settle, waitForClose and reaches all loop over pump with bounded
 * poll waits, so records and datagrams only grow while one of them runs. slotOf, recordsFor and
 * datagramsFor only scan what has already been pumped.
 */
#include "test_pilot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "support/socket_address.h"
#include "wire/client_messages.h"
#include "wire/login_digest.h"

namespace skyweave::server::testing {

using skyweave::testing::ipv4Address;

TestPilot::TestPilot(int port, int clientId, std::string address, int receiveBufferBytes)
    : clientId_(clientId), serverPort_(port) {
  // Port 0 lets the kernel pick the local ports. Binding the stream before connect makes the
  // server see the connection come from address, and the UDP socket then binds that same address.
  const sockaddr_in local = ipv4Address(address, 0);
  tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Only a positive size is applied, and it is set before connect; the setsockopt result is not
  // checked.
  if (receiveBufferBytes > 0) {
    setsockopt(tcp_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  const sockaddr_in server = ipv4Address("127.0.0.1", port);
  if (bind(tcp_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(tcp_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    // A failed bind or connect throws, so the object is never constructed.
    throw std::runtime_error("cannot connect to the server from " + address);
  }
  udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (bind(udp_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    throw std::runtime_error("cannot bind UDP to " + address);
  }
}

TestPilot::~TestPilot() {
  close(tcp_);
  close(udp_);
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed
// stream into a -1 return instead of SIGPIPE, and then the rest is left unsent.
void TestPilot::sendLine(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(tcp_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the server closed the stream; the test looks at that itself
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TestPilot::login(std::string_view user, std::string_view password) {
  // The message carries the digest that loginDigest derives from client id, user and password, not
  // the password itself.
  sendLine(buildLoginMessage(clientId_, user, loginDigest(clientId_, user, password)));
}

void TestPilot::identify(std::string_view callsign, std::string_view aircraftPath,
                         std::string_view crew, int seat) {
  // Solo only when there is no crew and the seat is kPilotSeat; a crew name or any other seat
  // makes the flight crewed. The three messages then go out in a single sendLine: plane, callsign
  // with flag 0, then crew.
  const int flightMode = crew.empty() && seat == kPilotSeat ? kSolo : kCrewed;
  sendLine(buildPlaneMessage(clientId_, aircraftPath) +
           buildCallsignMessage(clientId_, callsign, 0) +
           buildCrewMessage(clientId_, flightMode, crew, seat));
}

void TestPilot::identifyAsObserver(std::string_view callsign) {
  // Sends only a callsign message, with flag 1 where identify uses 0, and no plane or crew
  // message.
  sendLine(buildCallsignMessage(clientId_, callsign, 1));
}

PositionSample TestPilot::sampleAt(float latitude, float longitude, float elevation) {
  // Value-initialised, so every field not set below is zero; the fixed values are non-zero and
  // distinct, so a dropped or swapped field shows as a changed value.
  PositionSample sample{};
  sample.localX = 12.5f;
  sample.localY = -3.25f;
  sample.localZ = 7.0f;
  sample.latitude = latitude;
  sample.longitude = longitude;
  sample.elevation = elevation;
  sample.psi = 271.5f;
  sample.gearDeploy[0] = 1.0f;
  sample.beaconLights = 1;
  sample.throttle[7] = 0.75f;
  sample.firstTimestamp = 123456.0f;
  sample.secondTimestamp = 123457.0f;
  return sample;
}

// viewOnly becomes the message flag, 1 or 0, and the report goes out as a UDP datagram, not on the
// stream.
void TestPilot::report(float latitude, float longitude, float elevation, bool viewOnly) {
  sendDatagram(
      buildPositionMessage(clientId_, sampleAt(latitude, longitude, elevation), viewOnly ? 1 : 0));
}

void TestPilot::sendDatagram(std::string_view bytes) {
  // Every datagram goes to loopback on the server's port, whatever address this pilot bound. The
  // sendto result is ignored, so a lost datagram only shows as one that never arrives.
  const sockaddr_in server = ipv4Address("127.0.0.1", serverPort_);
  sendto(udp_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server),
         sizeof server);
}

bool TestPilot::reaches(TestPilot& receiver, float latitude, float longitude,
                        std::chrono::milliseconds timeout) {
  // A function-local static shared by all pilots, so each call uses a new elevation. The first
  // call reports 50001 and the receiver looks for the text "|50001|".
  static int marker = 50000;
  const float elevation = static_cast<float>(++marker);
  const std::string wanted = "|" + std::to_string(marker) + "|";
  // The report is resent on every pass of the receiver's wait, so one lost datagram does not
  // decide the result; the receiver's waitFor pumps the receiver between passes.
  return receiver.waitFor(
      [&] {
        report(latitude, longitude, elevation);
        pump(0);  // whatever this pilot is sent meanwhile
        return std::any_of(receiver.datagrams.begin(), receiver.datagrams.end(),
                           [&](const std::string& datagram) {
                             return datagram.find(wanted) != std::string::npos;
                           });
      },
      timeout);
}

void TestPilot::pump(int waitMs) {
  // UDP sits first, so polling only one descriptor once the stream is closed still watches it.
  // Leaving a closed stream out of the poll stops it from ending every wait at once.
  pollfd ready[2] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
  poll(ready, closed ? 1 : 2, waitMs);
  char buffer[65536];
  if (!closed) {
    // One non-blocking read per pump; anything left stays in the socket for the next pump. inbox_
    // keeps partial bytes, and next hands out records one at a time until none are left.
    const ssize_t n = recv(tcp_, buffer, sizeof buffer, MSG_DONTWAIT);
    // End of stream or a reset marks the stream closed; other errors, such as EAGAIN when nothing
    // has arrived, leave it open.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) closed = true;
    if (n > 0) {
      inbox_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
      ServerRecord record;
      while (inbox_.next(record)) {
        records.push_back({record.number, record.type, std::string(record.payload)});
      }
    }
  }
  ssize_t n;
  // The socket is non-blocking, so this loop ends at the first recv that finds nothing or fails.
  while ((n = recv(udp_, buffer, sizeof buffer, 0)) > 0) {
    datagrams.emplace_back(buffer, static_cast<std::size_t>(n));
  }
}

// until is checked before each pump, so a condition that already holds returns at once without
// reading. Between checks the loop polls for up to 10 ms. At the deadline it pumps once more
// without waiting and checks again, so even a timeout of 0 gets one read.
bool TestPilot::waitFor(const std::function<bool()>& until, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!until()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      pump(0);  // whatever is there already, even with no time to wait
      return until();
    }
    pump(10);
  }
  return true;
}

void TestPilot::settle(std::chrono::milliseconds duration) {
  // A condition that never holds makes waitFor read for the whole duration; its false result is
  // dropped.
  waitFor([] { return false; }, duration);
}

bool TestPilot::waitForClose(std::chrono::milliseconds timeout) {
  // closed is only ever set by pump, so this wait is what notices the server closing the stream.
  return waitFor([this] { return closed; }, timeout);
}

int TestPilot::slotOf(std::string_view callsign) const {
  // The map keeps only the latest callsign per slot, so a renamed slot no longer matches its old
  // name. The map is ordered, so the lowest slot wins when two slots carry the same name, and 0 is
  // the not-found result.
  std::map<int, std::string> lastCallsign;
  for (const ReceivedRecord& record : records) {
    if (record.type == kCallsignRecord) lastCallsign[record.number] = record.payload;
  }
  for (const auto& [slot, name] : lastCallsign) {
    if (name == callsign) return slot;
  }
  return 0;
}

std::vector<ReceivedRecord> TestPilot::recordsFor(int slot) const {
  std::vector<ReceivedRecord> found;
  for (const ReceivedRecord& record : records) {
    if (record.number == slot) found.push_back(record);
  }
  return found;
}

std::vector<std::string> TestPilot::datagramsFor(int slot) const {
  std::vector<std::string> found;
  // For slot 3 the head is "3|l|"; the bar right after the number keeps "31|l|..." from matching.
  const std::string head = std::to_string(slot) + "|l|";
  for (const std::string& datagram : datagrams) {
    if (datagram.starts_with(head)) found.push_back(datagram);
  }
  return found;
}

}  // namespace skyweave::server::testing
