// report_catcher ADDRESS: a relay that only listens. It takes a plug-in's stream on a free TCP
// port of ADDRESS (printing "listening on ADDRESS:PORT", as the relay does) and, for each
// position report that reaches the UDP port of the same number, prints the sender's first time
// stamp: "stamp MILLISECONDS". Run on the relay side of the weather, it shows the tick count that
// a pilot's plug-in module sees on its own machine. It runs until it is stopped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "wire/client_messages.h"
#include "wire/vocabulary.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "report_catcher: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// The first time stamp of a position report, as the text it was sent in.
std::string firstStamp(std::string_view datagram) {
  const auto message = skyweave::parseClientMessage(datagram);
  if (!message || message->kind != skyweave::ClientMessageKind::Position) return {};
  std::string_view values = message->values;
  for (int field = 0; field < skyweave::position::kFirstTimestamp; ++field) {
    const std::size_t bar = values.find('|');
    if (bar == std::string_view::npos) return {};
    values.remove_prefix(bar + 1);
  }
  return std::string(values.substr(0, values.find('|')));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_catcher ADDRESS\n");
    return 2;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) fail("not an IPv4 address");
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0)
    fail("cannot listen");
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int datagrams = socket(AF_INET, SOCK_DGRAM, 0);
  if (datagrams < 0 || bind(datagrams, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    fail("cannot bind the datagram port");
  std::printf("listening on %s:%d\n", argv[1], ntohs(address.sin_port));
  std::fflush(stdout);

  std::vector<pollfd> watched = {{listener, POLLIN, 0}, {datagrams, POLLIN, 0}};
  char buffer[2048];
  for (;;) {
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) fail("poll");
    if (watched[0].revents & POLLIN) {
      const int stream = accept(listener, nullptr, nullptr);
      if (stream >= 0) watched.push_back({stream, POLLIN, 0});
    }
    if (watched[1].revents & POLLIN) {
      const ssize_t size = recv(datagrams, buffer, sizeof buffer, 0);
      const std::string stamp =
          size > 0 ? firstStamp({buffer, static_cast<std::size_t>(size)}) : std::string();
      if (!stamp.empty()) {
        std::printf("stamp %s\n", stamp.c_str());
        std::fflush(stdout);
      }
    }
    // What the streams carry (login, identity, chat) is read and let go; a closed one is dropped.
    for (std::size_t index = 2; index < watched.size();) {
      if (watched[index].revents != 0 && read(watched[index].fd, buffer, sizeof buffer) <= 0) {
        close(watched[index].fd);
        watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(index));
        continue;
      }
      ++index;
    }
  }
}
