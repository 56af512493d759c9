// A small client of the relay for tests: a TCP stream and a UDP socket on loopback, the
// messages a plug-in sends (built with the plug-in's own builders), and what the server sent
// back, framed as the plug-in frames it. Every wait is a bounded poll.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/position_sample.h"
#include "wire/server_records.h"

namespace skyweave::server::testing {

using namespace std::chrono_literals;

struct ReceivedRecord {
  int number;
  char type;
  std::string payload;
  bool operator==(const ReceivedRecord&) const = default;
};

class TestPilot {
 public:
  // Connects the stream from address to 127.0.0.1:port and binds the UDP socket to address,
  // port 0. receiveBufferBytes, when not 0, shrinks the stream's receive buffer (a slow reader).
  TestPilot(int port, int clientId, std::string address = "127.0.0.1", int receiveBufferBytes = 0);
  ~TestPilot();
  TestPilot(const TestPilot&) = delete;
  TestPilot& operator=(const TestPilot&) = delete;

  int clientId() const { return clientId_; }

  void sendLine(std::string_view bytes);  // raw bytes on the stream
  void login(std::string_view user = "pilot", std::string_view password = "secret");
  // Plane, callsign and crew messages, as an identity report sends them.
  void identify(std::string_view callsign, std::string_view aircraftPath,
                std::string_view crew = "", int seat = 0);
  void identifyAsObserver(std::string_view callsign);
  // A position report with the given place; the other values are fixed but varied.
  void report(float latitude, float longitude, float elevation = 1000.0f, bool viewOnly = false);
  void sendDatagram(std::string_view bytes);
  // True when receiver gets a report this pilot sends now (each call's report is told apart by
  // its elevation), before timeout.
  bool reaches(TestPilot& receiver, float latitude, float longitude,
               std::chrono::milliseconds timeout = 10s);

  // Reads what has arrived, waiting until until() holds or timeout passes; returns until().
  bool waitFor(const std::function<bool()>& until, std::chrono::milliseconds timeout = 10s);
  // Reads for a while (for checks that something did not arrive).
  void settle(std::chrono::milliseconds duration = 300ms);
  // True once the server closed the stream.
  bool waitForClose(std::chrono::milliseconds timeout = 10s);

  std::vector<ReceivedRecord> records;  // TCP records in order of arrival
  std::vector<std::string> datagrams;   // UDP datagrams in order of arrival
  bool closed = false;

  // The slot whose last callsign record named callsign, or 0.
  int slotOf(std::string_view callsign) const;
  // Records for one slot, in order.
  std::vector<ReceivedRecord> recordsFor(int slot) const;
  std::vector<std::string> datagramsFor(int slot) const;

  static PositionSample sampleAt(float latitude, float longitude, float elevation);

 private:
  void pump(int waitMs);

  int clientId_;
  int tcp_ = -1;
  int udp_ = -1;
  int serverPort_;
  TcpInbox inbox_;
};

}  // namespace skyweave::server::testing
