#include "fake_name_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/socket_address.h"

namespace skyweave::testing {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kFlagsAnswer = 0x8180;      // response, recursion desired and available
constexpr std::uint16_t kFlagsNoSuchName = 0x8183;  // as above, NXDOMAIN

void putShort(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

// The end of the question that starts right after the header (its name, type and class), or 0
// when the query is cut short.
std::size_t questionEnd(const std::uint8_t* query, std::size_t size) {
  std::size_t at = kHeaderBytes;
  while (at < size && query[at] != 0) at += 1 + query[at];
  return at + 5 <= size ? at + 5 : 0;
}

}  // namespace

FakeNameServer::FakeNameServer(Behaviour behaviour, std::string address)
    : behaviour_(behaviour) {
  inet_pton(AF_INET, address.c_str(), &address_);
  socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local = loopbackAddress(0);
  socklen_t length = sizeof local;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    throw std::runtime_error("fake name server: no loopback port");
  }
  port_ = ntohs(local.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeNameServer::~FakeNameServer() {
  stop_ = true;
  thread_.join();
  close(socket_);
}

std::string FakeNameServer::serverList() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeNameServer::serve() {
  std::uint8_t query[512];
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t size = recvfrom(socket_, query, sizeof query, 0,
                                  reinterpret_cast<sockaddr*>(&from), &length);
    const std::size_t end = size > 0 ? questionEnd(query, static_cast<std::size_t>(size)) : 0;
    if (end == 0) continue;
    ++queries_;
    if (behaviour_ == Behaviour::Silent) continue;

    const std::uint16_t type = static_cast<std::uint16_t>(query[end - 4] << 8 | query[end - 3]);
    const bool answers = behaviour_ == Behaviour::Answer && type == kTypeA;
    std::vector<std::uint8_t> reply(query, query + 2);  // the query's id
    putShort(reply, behaviour_ == Behaviour::NoSuchName ? kFlagsNoSuchName : kFlagsAnswer);
    putShort(reply, 1);              // questions
    putShort(reply, answers ? 1 : 0);  // answers
    putShort(reply, 0);
    putShort(reply, 0);
    reply.insert(reply.end(), query + kHeaderBytes, query + end);
    if (answers) {
      putShort(reply, 0xc000 | kHeaderBytes);  // the question's name
      putShort(reply, kTypeA);
      putShort(reply, 1);  // class IN
      putShort(reply, 0);
      putShort(reply, 60);  // time to live
      putShort(reply, 4);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address_);
      reply.insert(reply.end(), bytes, bytes + 4);
    }
    sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace skyweave::testing
