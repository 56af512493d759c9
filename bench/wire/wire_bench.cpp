// Costs of the wire formats on the simulator's frame, each beside the floor it is judged
// against: the same work done with the bare standard library, measured in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "wire/client_messages.h"
#include "wire/login_digest.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

// An aircraft on approach: what a position report carries at one instant.
PositionSample realisticSample() {
  PositionSample s{};
  s.localX = -12345.678f;
  s.localY = 432.1875f;
  s.localZ = 20987.4531f;
  s.latitude = 47.4638023f;
  s.longitude = -122.308723f;
  s.elevation = 521.337219f;
  s.theta = 2.91745377f;
  s.phi = -0.783221304f;
  s.psi = 179.452286f;
  s.flapRatio = 0.5f;
  s.flapRatio2 = 0.5f;
  s.speedbrakeRatio = 0.0f;
  s.slatRatio = 1.0f;
  s.wingSweep = 0.0f;
  s.yokePitch = 0.0713425577f;
  s.yokeRoll = -0.0211302042f;
  s.yokeYaw = 0.00455123233f;
  for (int i = 0; i < 3; ++i) s.gearDeploy[i] = 1.0f;
  s.beaconLights = 1;
  s.landingLights = 1;
  s.strobeLights = 1;
  s.navLights = 1;
  s.taxiLight = 0;
  s.throttle[0] = 0.412345678f;
  s.throttle[1] = 0.412345678f;
  s.firstTimestamp = 86312448.0f;
  s.secondTimestamp = 86312448.0f;
  return s;
}

void PositionMessage(benchmark::State& state) {
  const PositionSample sample = realisticSample();
  for (auto _ : state) {
    std::string message = buildPositionMessage(417, sample, 0);
    benchmark::DoNotOptimize(message.data());
  }
}
BENCHMARK(PositionMessage);

// Floor: the same 42 values formatted with to_chars into one buffer, nothing else.
void PositionMessageFloor(benchmark::State& state) {
  const PositionSample s = realisticSample();
  const std::array<float, 37> reals = {
      s.localX,         s.localY,          s.localZ,        s.latitude,      s.longitude,
      s.elevation,      s.theta,           s.phi,           s.psi,           s.flapRatio,
      s.flapRatio2,     s.speedbrakeRatio, s.slatRatio,     s.wingSweep,     s.yokePitch,
      s.yokeRoll,       s.yokeYaw,         s.gearDeploy[0], s.gearDeploy[1], s.gearDeploy[2],
      s.gearDeploy[3],  s.gearDeploy[4],   s.gearDeploy[5], s.gearDeploy[6], s.gearDeploy[7],
      s.gearDeploy[8],  s.gearDeploy[9],   s.throttle[0],   s.throttle[1],   s.throttle[2],
      s.throttle[3],    s.throttle[4],     s.throttle[5],   s.throttle[6],   s.throttle[7],
      s.firstTimestamp, s.secondTimestamp};
  const std::array<int, 5> lights = {s.beaconLights, s.landingLights, s.strobeLights, s.navLights,
                                     s.taxiLight};
  for (auto _ : state) {
    char buffer[1024];
    char* p = buffer;
    for (float value : reals) {
      *p++ = '|';
      p = std::to_chars(p, buffer + sizeof buffer, static_cast<double>(value),
                        std::chars_format::general, 9)
              .ptr;
    }
    for (int light : lights) {
      *p++ = '|';
      p = std::to_chars(p, buffer + sizeof buffer, light).ptr;
    }
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(PositionMessageFloor);

void LoginDigest(benchmark::State& state) {
  for (auto _ : state) {
    std::string digest = loginDigest(417, "pilot@example.org", "correct horse battery staple");
    benchmark::DoNotOptimize(digest.data());
  }
}
BENCHMARK(LoginDigest);

// Floor: the MD5 of the same bytes alone.
void LoginDigestFloor(benchmark::State& state) {
  const std::string input = "417pilot@example.orgcorrect horse battery staple";
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int bytes = 0;
    EVP_Digest(input.data(), input.size(), digest, &bytes, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
}
BENCHMARK(LoginDigestFloor);

// The datagram a relay sends for the realistic sample.
std::string realisticDatagram() {
  const std::string report = buildPositionMessage(417, realisticSample(), 0);
  std::string datagram;
  appendPositionRecord(datagram, 7, parseClientMessage(report)->values);
  return datagram;
}

void PositionDatagram(benchmark::State& state) {
  const std::string datagram = realisticDatagram();
  for (auto _ : state) {
    auto head = parseDatagramHead(datagram);
    PositionFields fields = parsePositionFields(head->rest);
    constexpr position::GroupFields kLights = position::kGroupFields[position::kLightsGroup];
    float reals[kForwardedPositionFields - kLights.count];
    int lights[kLights.count];
    for (int i = 0, r = 0; i < kForwardedPositionFields; ++i) {
      if (i >= kLights.first && i < kLights.first + kLights.count) {
        lights[i - kLights.first] = parseInt(fields.text[i]);
      } else {
        reals[r++] = parseFloat(fields.text[i]);
      }
    }
    benchmark::DoNotOptimize(reals);
    benchmark::DoNotOptimize(lights);
  }
}
BENCHMARK(PositionDatagram);

// Floor: from_chars over the same forty texts, already split.
void PositionDatagramFloor(benchmark::State& state) {
  const std::string datagram = realisticDatagram();
  std::vector<std::string_view> texts;
  std::string_view rest = parseDatagramHead(datagram)->rest;
  for (int i = 0; i < kForwardedPositionFields; ++i) {
    std::size_t bar = rest.find('|');
    texts.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  for (auto _ : state) {
    double values[kForwardedPositionFields];
    for (int i = 0; i < kForwardedPositionFields; ++i) {
      std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), values[i]);
    }
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(PositionDatagramFloor);

constexpr std::string_view kCallsignRecordLine = "12|c|N417SW\r\n";

void TcpRecord(benchmark::State& state) {
  TcpInbox inbox;
  for (auto _ : state) {
    inbox.append(kCallsignRecordLine);
    ServerRecord record{};
    while (inbox.next(record)) benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(TcpRecord);

// Floor: a hand-written split of the same line kept in a string.
void TcpRecordFloor(benchmark::State& state) {
  std::string held;
  for (auto _ : state) {
    held.append(kCallsignRecordLine);
    std::size_t end = held.find_first_of("\r\n");
    std::size_t firstBar = held.find('|');
    int number = 0;
    std::from_chars(held.data(), held.data() + firstBar, number);
    ServerRecord record{number, held[firstBar + 1],
                        std::string_view(held).substr(firstBar + 3, end - firstBar - 3)};
    benchmark::DoNotOptimize(record);
    held.clear();
  }
}
BENCHMARK(TcpRecordFloor);

// A 60 KB model path trickling in 100-byte reads: the inbox must not rescan what it already
// looked at, or each read costs as much as the whole line so far.
void LongRecordInSmallReads(benchmark::State& state) {
  const std::string line = "3|p|" + std::string(60000, 'a') + "\n";
  for (auto _ : state) {
    TcpInbox inbox;
    ServerRecord record{};
    for (std::size_t sent = 0; sent < line.size(); sent += 100) {
      inbox.append(std::string_view(line).substr(sent, 100));
      while (inbox.next(record)) benchmark::DoNotOptimize(record);
    }
  }
}
BENCHMARK(LongRecordInSmallReads);

// Floor: the same reads appended to a string, and the line end found once.
void LongRecordInSmallReadsFloor(benchmark::State& state) {
  const std::string line = "3|p|" + std::string(60000, 'a') + "\n";
  for (auto _ : state) {
    std::string held;
    for (std::size_t sent = 0; sent < line.size(); sent += 100) {
      held.append(std::string_view(line).substr(sent, 100));
    }
    benchmark::DoNotOptimize(held.find('\n'));
  }
}
BENCHMARK(LongRecordInSmallReadsFloor);

}  // namespace
}  // namespace skyweave
