/*
 * Runs a UDP name server on a loopback port, with its own thread driving an asio io_context.
 * receiveNext arms one receive at a time and re-arms it after each datagram. answer parses the
 * question, counts it, and unless Silent replies with the query's id and question. Only when
 * answering a type A query does it add one record for address_. The destructor stops the context
 * and joins the thread before the socket and buffers go away.
 */
#include "fake_name_server.h"

#include <vector>

namespace skyweave::testing {
namespace {

// A header holds the id, the flags and four 16-bit counts.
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
  // Each name label is a length byte and that many bytes, and a zero byte ends the name. The +5
  // covers that zero, the 2-byte type and the 2-byte class. For "a.b" (1 a 1 b 0 from offset 12)
  // `at` stops at 16, so the end is 21 when size ≥ 21.
  std::size_t at = kHeaderBytes;
  while (at < size && query[at] != 0) at += 1 + query[at];
  return at + 5 <= size ? at + 5 : 0;
}

}  // namespace

FakeNameServer::FakeNameServer(Behaviour behaviour, std::string address)
    : behaviour_(behaviour), address_(asio::ip::make_address_v4(address)) {
  socket_.open(asio::ip::udp::v4());
  // Port 0 lets the system choose a free port; serverList reports it.
  socket_.bind({asio::ip::address_v4::loopback(), 0});
  // Arming a receive first gives io_.run work, so it does not return at once.
  receiveNext();
  thread_ = std::thread([this] { io_.run(); });
}

FakeNameServer::~FakeNameServer() {
  io_.stop();
  thread_.join();
}

std::string FakeNameServer::serverList() const {
  return "127.0.0.1:" + std::to_string(socket_.local_endpoint().port());
}

void FakeNameServer::receiveNext() {
  socket_.async_receive_from(asio::buffer(query_), from_,
                             [this](const asio::error_code& error, std::size_t size) {
                               // A cancelled receive ends the loop; any other error skips the
                               // answer but keeps listening.
                               if (error == asio::error::operation_aborted) return;
                               if (!error) answer(size);
                               // The next receive starts only after answer returns, so query_ and
                               // from_ are not overwritten while a reply is built.
                               receiveNext();
                             });
}

void FakeNameServer::answer(std::size_t size) {
  const std::uint8_t* query = query_.data();
  const std::size_t end = questionEnd(query, size);
  // A truncated query is neither counted nor answered.
  if (end == 0) return;
  // Counted before the Silent check, so Silent still counts queries it never answers.
  ++queries_;
  if (behaviour_ == Behaviour::Silent) return;

  // The type is the first two of the four bytes before the end, followed by the class.
  const std::uint16_t type = static_cast<std::uint16_t>(query[end - 4] << 8 | query[end - 3]);
  const bool answers = behaviour_ == Behaviour::Answer && type == kTypeA;
  std::vector<std::uint8_t> reply(query, query + 2);  // the query's id
  putShort(reply, behaviour_ == Behaviour::NoSuchName ? kFlagsNoSuchName : kFlagsAnswer);
  putShort(reply, 1);                // questions
  putShort(reply, answers ? 1 : 0);  // answers
  // No authority or additional records.
  putShort(reply, 0);
  putShort(reply, 0);
  reply.insert(reply.end(), query + kHeaderBytes, query + end);
  if (answers) {
    // 0xc000 | 12 is a compression pointer to offset 12, where the echoed question's name starts.
    putShort(reply, 0xc000 | kHeaderBytes);  // the question's name
    putShort(reply, kTypeA);
    putShort(reply, 1);  // class IN
    // The TTL is 32 bits: this zero high half and the 60 that follows.
    putShort(reply, 0);
    putShort(reply, 60);  // time to live
    // The record's data length: the four bytes of the IPv4 address.
    putShort(reply, 4);
    const auto bytes = address_.to_bytes();
    reply.insert(reply.end(), bytes.begin(), bytes.end());
  }
  // A failed send is ignored, which looks to the client like no reply.
  asio::error_code ignored;
  socket_.send_to(asio::buffer(reply), from_, 0, ignored);
}

}  // namespace skyweave::testing
