#include "inbound/receive_loop.h"

#include <cstring>

#include "inbound/aircraft_models.h"
#include "inbound/chat_roster.h"
#include "inbound/remote_aircraft.h"
#include "link/sockets.h"
#include "shell/session_state.h"
#include "wire/server_records.h"

namespace skyweave {
namespace {

// The most reads of one pass; traffic beyond them waits in the socket for the next pass.
constexpr int kUdpReadAttempts = 90;
constexpr int kTcpReadAttempts = 100;
constexpr float kPassIntervalSeconds = 0.03f;

char readBuffer[kReadBufferSize];
TcpInbox tcpInbox;
int lastRecvResult = 0;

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

// Each stage stops at the first read that finds nothing: a read that finds nothing would find
// nothing again within the pass, so the pass reads what the fixed counts would have read, at
// two reads' cost when idle. The TCP inbox is framed after every read that brought text. Only
// datagrams from the server's address are taken, from whichever of its ports they come.
float receiveTraffic(float, float, int, void*) {
  positionReportDue = 1;

  udpTxMark = "  ";
  udpRxMark = "  ";
  std::string_view text;
  sockaddr_in sender{};
  for (int attempt = 0; attempt < kUdpReadAttempts && readOnce(udpSocket, text, &sender) > 0;
       ++attempt) {
    if (sender.sin_addr.s_addr != serverAddress.sin_addr.s_addr) {
      continue;
    }
    udpRxMark = "Ur";
    const auto head = parseDatagramHead(text);
    if (!head || head->number >= kSlotCount) {
      continue;
    }
    applyDatagramRecord(head->number, head->type, head->rest);
  }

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
