// The receive pass runs ~33 times a second inside the simulator's frame, the frame's placement
// of the aircraft once a frame. Each figure has its
// floor in the same run: the socket reads (or the parsing) that the pass cannot avoid. Idle,
// that is one non-blocking read on each socket; with traffic, the reads that take it in.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "aircraft/multiplayer_aircraft.h"
#include "inbound/chat_roster.h"
#include "inbound/frame_placement.h"
#include "inbound/receive_loop.h"
#include "inbound/remote_aircraft.h"
#include "link/connection.h"
#include "link/reports.h"
#include "shell/session_state.h"
#include "simhost/simulator.h"
#include "support/loopback_server.h"
#include "support/temporary_folder.h"
#include "wire/server_records.h"

namespace {

using skyweave::testing::LoopbackServer;

// One simulator with the plug-in's code started in it (not loaded as a module: the benchmark
// calls its functions directly).
struct Session {
  skyweave::testing::TemporaryFolder pilotFolder;  // outlives the simulator working in it
  simhost::Simulator simulator{{.folder = pilotFolder.path()}};
  std::unique_ptr<LoopbackServer> server;

  explicit Session(bool connect) {
    char name[256], signature[256], description[256];
    XPluginStart(name, signature, description);
    skyweave::takeMultiplayerAircraft();
    // The simulator's own log of every write would dominate the figures.
    simulator.data().setWriteLogging(false);
    if (connect) {
      server = std::make_unique<LoopbackServer>();
      skyweave::preferences.server = server->setting();
      skyweave::connectToServer();
      server->readStream();
      // Teach the server our UDP port.
      skyweave::positionReportDue = 1;
      skyweave::sendPositionReport();
      server->readDatagrams();
    }
  }
  ~Session() {
    skyweave::disconnectFromServer();
    XPluginStop();
  }
};

// A position record as a relay forwards it: forty fields, each followed by "|".
std::string positionRecord(int slot) {
  std::string record = std::to_string(slot) + "|l|";
  const char* fields[40] = {
      "-2113.25", "1012.5", "1540.75", "47.4913559", "-122.291855", "1012.5", "2.5",    "-15.25",
      "271.5",    "0.25",   "0",       "0",          "0",           "0",      "0.0625", "-0.125",
      "0.03125",  "0",      "0",       "0",          "0",           "0",      "0",      "0",
      "0",        "0",      "0",       "1",          "0",           "1",      "1",      "0",
      "0.75",     "0.75",   "0",       "0",          "0",           "0",      "0",      "0"};
  for (const char* field : fields) {
    record += field;
    record += '|';
  }
  return record;
}

// The reads a pass makes, and nothing else: each socket until a read finds nothing.
void drainBare(int udp, int tcp) {
  char buffer[skyweave::kReadBufferSize];
  for (int socket : {udp, tcp}) {
    while (recvfrom(socket, buffer, sizeof buffer, 0, nullptr, nullptr) > 0) {
    }
  }
}

void BM_IdlePass_NoSession(benchmark::State& state) {
  Session session(false);
  for (auto _ : state) skyweave::receiveTraffic(0, 0, 0, nullptr);
}

void BM_BareReads_NoSession(benchmark::State& state) {
  for (auto _ : state) drainBare(-1, -1);
}

void BM_IdlePass_Connected(benchmark::State& state) {
  Session session(true);
  for (auto _ : state) skyweave::receiveTraffic(0, 0, 0, nullptr);
}

void BM_BareReads_Connected(benchmark::State& state) {
  Session session(true);
  for (auto _ : state) drainBare(skyweave::udpSocket, skyweave::tcpSocket);
}

// 19 position datagrams and three TCP records arrive before each pass.
void sendTraffic(LoopbackServer& server, const std::string (&datagrams)[19]) {
  for (const std::string& datagram : datagrams) server.sendDatagram(datagram);
  server.sendStream("4|c|N172SP\r\n4|I|BLANK\n0|m|N172SP: on final runway 34\n");
}

void BM_PassWithTraffic(benchmark::State& state) {
  Session session(true);
  std::string datagrams[19];
  for (int slot = 1; slot <= 19; ++slot) datagrams[slot - 1] = positionRecord(slot);
  for (auto _ : state) {
    sendTraffic(*session.server, datagrams);
    skyweave::receiveTraffic(0, 0, 0, nullptr);
  }
}

void BM_ReceiveOnlyWithTraffic(benchmark::State& state) {
  Session session(true);
  std::string datagrams[19];
  for (int slot = 1; slot <= 19; ++slot) datagrams[slot - 1] = positionRecord(slot);
  for (auto _ : state) {
    sendTraffic(*session.server, datagrams);
    drainBare(skyweave::udpSocket, skyweave::tcpSocket);
  }
}

void BM_ApplyPositionDatagram(benchmark::State& state) {
  Session session(false);
  const std::string datagram = positionRecord(7);
  for (auto _ : state) {
    const auto head = skyweave::parseDatagramHead(datagram);
    skyweave::applyDatagramRecord(head->number, head->type, head->rest, 0.0);
  }
}

// A frame's placement of nineteen aircraft from their motion tracks, beside its floor: writing
// the nineteen slots as each datagram does without sample fields.
void BM_PlaceNineteenAircraftForFrame(benchmark::State& state) {
  Session session(false);
  constexpr double kReportSeconds = 0.03;
  for (int report = 0; report < 20; ++report) {
    for (int slot = 1; slot <= 19; ++slot) {
      // Each report some 3 m further north.
      std::string datagram = positionRecord(slot) + "sw|" + std::to_string(report + 1) + "|40|";
      datagram.replace(datagram.find("47.4913559"), 10, std::to_string(47.49 + report * 3e-5));
      const auto head = skyweave::parseDatagramHead(datagram);
      skyweave::applyDatagramRecord(head->number, head->type, head->rest, report * kReportSeconds);
    }
  }
  double now = 20 * kReportSeconds;
  for (auto _ : state) {
    // Within the half second a track is carried: every aircraft moves on.
    now = now < 20 * kReportSeconds + 0.4 ? now + 1e-6 : 20 * kReportSeconds;
    skyweave::placeAircraftForFrame(now);
  }
}

void BM_WriteNineteenSlots(benchmark::State& state) {
  Session session(false);
  for (auto _ : state) {
    for (int slot = 1; slot <= 19; ++slot) skyweave::planes[slot].writeToHost();
  }
}

void BM_FrameAndDispatchRecord(benchmark::State& state) {
  Session session(false);
  skyweave::TcpInbox inbox;
  for (auto _ : state) {
    inbox.append("12|c|N172SP\r\n");
    skyweave::ServerRecord record;
    while (inbox.next(record)) skyweave::applyCallsignRecord(record.number, record.payload);
  }
}

BENCHMARK(BM_IdlePass_NoSession);
BENCHMARK(BM_BareReads_NoSession);
BENCHMARK(BM_IdlePass_Connected);
BENCHMARK(BM_BareReads_Connected);
BENCHMARK(BM_PassWithTraffic);
BENCHMARK(BM_ReceiveOnlyWithTraffic);
BENCHMARK(BM_ApplyPositionDatagram);
BENCHMARK(BM_PlaceNineteenAircraftForFrame);
BENCHMARK(BM_WriteNineteenSlots);
BENCHMARK(BM_FrameAndDispatchRecord);

}  // namespace

BENCHMARK_MAIN();
