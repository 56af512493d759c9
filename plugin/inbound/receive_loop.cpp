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

// The datagrams one stage finds came in, in order, since the stage before it: spread evenly
// over that time is the best guess of their arrivals (a stalled frame finds many). Stages further
// apart than this say nothing finer than this.
constexpr double kLongestStageSpacingSeconds = 1.0;

char readBuffer[kReadBufferSize];
TcpInbox tcpInbox;
int lastRecvResult = 0;
double lastUdpStageSeconds = 0;
// One UDP stage's datagrams, held until all are read so that each gets its arrival.
char datagramTexts[kUdpReadAttempts][kReadBufferSize];
std::size_t datagramSizes[kUdpReadAttempts];

// One non-blocking read, of a datagram with its sender's address when sender is given. Returns
// the byte count (0 or less when nothing came); text is what was received up to its first zero
// byte. The text is bounded by the count, so the buffer needs no clearing before the read.
int readOnce(Socket socket, std::string_view& text, sockaddr_in* sender = nullptr) {
  lastRecvResult = sender ? receiveDatagram(socket, readBuffer, sizeof readBuffer, *sender)
                          : receiveArrived(socket, readBuffer, sizeof readBuffer);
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
  int count = 0;
  std::string_view text;
  sockaddr_in sender{};
  for (int attempt = 0; attempt < kUdpReadAttempts && readOnce(udpSocket, text, &sender) > 0;
       ++attempt) {
    if (sender.sin_addr.s_addr != serverAddress.sin_addr.s_addr) {
      continue;
    }
    udpRxMark = "Ur";
    std::memcpy(datagramTexts[count], text.data(), text.size());
    datagramSizes[count++] = text.size();
  }
  const double now = monotonicSeconds();
  const double spacing = std::min(now - lastUdpStageSeconds, kLongestStageSpacingSeconds);
  lastUdpStageSeconds = now;
  for (int index = 0; index < count; ++index) {
    const auto head =
        parseDatagramHead(std::string_view(datagramTexts[index], datagramSizes[index]));
    if (!head || head->number >= kSlotCount) {
      continue;
    }
    const double arrival = now - spacing + spacing * (index + 0.5) / count;
    applyDatagramRecord(head->number, head->type, head->rest, arrival);
  }
}

// Each stage stops at the first read that finds nothing: a read that finds nothing would find
// nothing again within the pass, so the pass reads what the fixed counts would have read, at
// two reads' cost when idle. The TCP inbox is framed after every read that brought text. Only
// datagrams from the server's address are taken, from whichever of its ports they come.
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
