#include "inbound/receive_loop.h"

#include <algorithm>
#include <cstring>

#include "inbound/aircraft_models.h"
#include "inbound/chat_roster.h"
#include "inbound/remote_aircraft.h"
#include "link/monotonic_clock.h"
#include "link/sockets.h"
#include "shell/session_state.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

// The most reads of one pass; traffic beyond them waits in the socket for the next pass.
constexpr int kUdpReadAttempts = 90;
constexpr int kTcpReadAttempts = 100;
constexpr float kPassIntervalSeconds = 0.03f;

// A datagram found by a read came in since the read before it: midway is the best guess of its
// arrival. Reads further apart than this say nothing finer than this.
constexpr double kLongestReadSpacingSeconds = 0.05;

char readBuffer[kReadBufferSize];
TcpInbox tcpInbox;
int lastRecvResult = 0;
double lastUdpReadSeconds = 0;

// One non-blocking read. Returns the byte count (0 or less when nothing came); text is what was
// received up to its first zero byte. The text is bounded by the count, so the buffer needs no
// clearing before the read.
int readOnce(Socket socket, std::string_view& text) {
  lastRecvResult = receiveArrived(socket, readBuffer, sizeof readBuffer);
  if (lastRecvResult <= 0) {
    text = {};
    return lastRecvResult;
  }
  text =
      std::string_view(readBuffer, strnlen(readBuffer, static_cast<std::size_t>(lastRecvResult)));
  return lastRecvResult;
}

void dispatchRecord(const ServerRecord& record) {
  switch (record.type) {
    case kCallsignRecord:
      applyCallsignRecord(record.number, record.payload);
      break;
    case kChatRecord:
      applyChatRecord(record.payload);
      break;
    case kCrewRecord:
      applyCrewRecord(record.number, record.payload);
      break;
    case kModelRecord:
      applyModelRecord(record.number, record.payload);
      break;
    default:
      break;  // position records come by UDP; other types carry nothing for us
  }
}

}  // namespace

void discardUnframedText() { tcpInbox.clear(); }

void readDatagrams() {
  const double now = monotonicSeconds();
  const double arrival = now - std::min(now - lastUdpReadSeconds, kLongestReadSpacingSeconds) / 2;
  lastUdpReadSeconds = now;
  std::string_view text;
  for (int attempt = 0; attempt < kUdpReadAttempts && readOnce(udpSocket, text) > 0; ++attempt) {
    udpRxMark = "Ur";
    const auto head = parseDatagramHead(text);
    if (!head || head->number >= kSlotCount) {
      continue;
    }
    applyDatagramRecord(head->number, head->type, head->rest, arrival);
  }
}

// Each stage stops at the first read that finds nothing: a read that finds nothing would find
// nothing again within the pass, so the pass reads what the fixed counts would have read, at
// two reads' cost when idle. The TCP inbox is framed after every read that brought text.
float receiveTraffic(float, float, int, void*) {
  positionReportDue = 1;

  udpTxMark = "  ";
  udpRxMark = "  ";
  readDatagrams();

  std::string_view text;
  tcpRxMark = "  ";
  tcpTxMark = "  ";
  for (int attempt = 0; attempt < kTcpReadAttempts && readOnce(tcpSocket, text) > 0; ++attempt) {
    tcpRxMark = "Tr";
    tcpInbox.append(text);
    ServerRecord record;
    while (tcpInbox.next(record)) {
      dispatchRecord(record);
    }
  }
  return kPassIntervalSeconds;
}

}  // namespace skyweave
