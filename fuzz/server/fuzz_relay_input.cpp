// Drives the relay with arbitrary client input: connections, stream bytes framed into lines,
// datagrams from the client's own or another address, position reports with any text in one of
// their values, clock ticks and lost connections. Every text the relay sends must frame at a
// plug-in as whole records, and every datagram must be one position record of forty finite
// values that a plug-in reads whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "event_log.h"
#include "line_reader.h"
#include "relay.h"
#include "server_options.h"
#include "wire/client_messages.h"
#include "wire/number_format.h"
#include "wire/server_records.h"

namespace {

using namespace skyweave;
using namespace skyweave::server;

class CheckingOutput final : public RelayOutput {
 public:
  void sendText(ConnectionId, std::string_view text) override {
    TcpInbox inbox;
    inbox.append(text);
    ServerRecord record;
    while (inbox.next(record)) {
    }
    if (!inbox.pending().empty() || text.empty() || text.back() != '\n') std::abort();
  }
  void sendDatagrams(std::string_view body,
                     std::span<const DatagramDestination> destinations) override {
    for (const DatagramDestination& destination : destinations) {
      const std::string datagram =
          std::to_string(destination.slot) + std::string(body) + std::string(destination.tail);
      const std::optional<DatagramHead> head = parseDatagramHead(datagram);
      if (!head || head->number < kFirstSlot || head->number > kLastSlot ||
          head->type != kPositionRecord || datagram.size() > kMaxRecordBytes ||
          datagram.find('\0') != std::string::npos) {
        std::abort();
      }
      const PositionFields fields = parsePositionFields(head->rest);
      for (const std::string_view text : fields.text) {
        if (!std::isfinite(parseFloat(text))) std::abort();
      }
    }
  }
  bool textWaiting(ConnectionId) const override { return false; }
  void closeConnection(ConnectionId) override {}
};

struct Script {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string_view chunk() {
    const std::size_t length = std::min<std::size_t>(byte() * 4u, size);
    std::string_view text(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ServerOptions options = [] {
    ServerOptions o;
    o.maxLineBytes = 256;
    o.maxLinesPerSecond = 1e9;
    o.maxReportsPerSecond = 1e9;
    return o;
  }();
  static std::FILE* const devNull = std::fopen("/dev/null", "w");
  EventLog log(devNull);
  CheckingOutput output;
  Relay relay(options, std::nullopt, output, log);
  std::map<ConnectionId, LineReader> connections;
  Clock::time_point now{};
  ConnectionId nextId = 1;
  const auto peer = asio::ip::make_address("127.0.0.1");

  Script script{data, size};
  while (script.size > 0) {
    const std::uint8_t op = script.byte();
    const ConnectionId id = 1 + script.byte() % 4;
    switch (op % 6) {
      case 0:
        if (nextId <= 4) {
          relay.connected(nextId, {peer, static_cast<unsigned short>(40000 + nextId)}, now);
          connections.emplace(nextId, LineReader(options.maxLineBytes));
          ++nextId;
        }
        break;
      case 1: {
        const auto found = connections.find(id);
        const std::string_view bytes = script.chunk();
        if (found == connections.end()) break;
        const bool framed = found->second.feed(bytes, [&](std::string_view line) {
          relay.lineReceived(id, line, now);
          return true;
        });
        if (!framed) relay.connectionLost(id, "line too long", now);
        break;
      }
      case 2: {
        const std::uint8_t how = script.byte();
        const ReceivedDatagram datagram{script.chunk(),
                                        {how % 4 == 0 ? asio::ip::make_address("127.0.0.2") : peer,
                                         static_cast<unsigned short>(50000 + id)},
                                        how % 8 == 7};
        relay.datagramsReceived({&datagram, 1}, script.byte() % 2 == 0, now);
        break;
      }
      case 3:
        now += std::chrono::milliseconds(script.byte() * 10);
        relay.tick(now);
        break;
      case 4:
        relay.connectionLost(id, "closed", now);
        break;
      case 5: {
        // A report of one of the client numbers the seeds log in, from the connection's own
        // address, with any text, repeated up to three times, in one of its values.
        const int clientId = 10 + script.byte() % 4;
        const int field = 1 + script.byte() % kPositionReportValues;
        const int repeats = 1 + script.byte() % 3;
        const std::string_view text = script.chunk();
        std::string report = std::to_string(clientId) + std::string(kPositionKeyword);
        for (int value = 1; value <= kPositionReportValues; ++value) {
          report += "|";
          if (value != field) {
            report += std::to_string(value);
            continue;
          }
          for (int i = 0; i < repeats; ++i) report += text;
        }
        const ReceivedDatagram datagram{report, {peer, static_cast<unsigned short>(50000 + id)}};
        relay.datagramsReceived({&datagram, 1}, false, now);
        break;
      }
    }
  }
  return 0;
}
