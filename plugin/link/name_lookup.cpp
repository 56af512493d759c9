/*
 * Resolves a host name to one IPv4 address through c-ares and never waits past a deadline.
 * lookUpIpv4 builds a channel with a per-try time-out and a try count, and can take its own name
 * servers. It starts one IPv4 getaddrinfo and calls processOnce until takeAnswer has marked the
 * Answer done or the deadline passes. Answer lives on lookUpIpv4's stack and reaches the callback
 * through its void pointer. When time runs out, ares_cancel delivers the callback before the
 * channel is destroyed, so the callback never runs after Answer is gone.
 */
#include "link/name_lookup.h"

#include <ares.h>

#include <algorithm>

namespace skyweave {
namespace {

// Per query and try; the deadline ends the lookup whatever c-ares would still try.
constexpr int kQueryTimeoutMilliseconds = 1000;
constexpr int kQueryTries = 2;

struct Answer {
  bool done = false;
  NameLookup outcome = NameLookup::Failed;
  in_addr address{};
};

// Runs inside c-ares and keeps the first IPv4 node of the result. Outcome stays Failed for any
// status other than success or the three no-such-name codes, cancellation included, and also for a
// success that carries no IPv4 node.
void takeAnswer(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto& answer = *static_cast<Answer*>(arg);
  answer.done = true;
  if (status == ARES_SUCCESS && result != nullptr) {
    for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
      if (node->ai_family == AF_INET) {
        answer.address = reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
        answer.outcome = NameLookup::Found;
        break;
      }
    }
  } else if (status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_ENONAME) {
    answer.outcome = NameLookup::NotFound;
  }
  // The callback owns result; the address was copied out of it above.
  ares_freeaddrinfo(result);
}

// Waits on c-ares's sockets until its next time-out or the deadline, whichever comes first,
// and lets it handle what happened.
void processOnce(ares_channel channel, Deadline deadline) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
  SocketWait waiting[ARES_GETSOCK_MAXNUM];
  std::size_t count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    const short events = (ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                         (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0);
    if (events != 0) waiting[count++] = {sockets[i], events, 0};
  }
  timeval untilDeadline{};
  // The time left as a timeval; for example, 2345 ms left gives 2 s and 345000 µs.
  const int deadlineMs = millisecondsUntil(deadline);
  untilDeadline.tv_sec = deadlineMs / 1000;
  untilDeadline.tv_usec = (deadlineMs % 1000) * 1000;
  timeval wait{};
  const timeval* next = ares_timeout(channel, &untilDeadline, &wait);
  // Rounded up to whole milliseconds; for example, 1500 µs waits 2 ms. This keeps the poll from
  // returning before c-ares's time-out is due and looping without progress.
  const int waitMs = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);

  const int ready = waitForSockets(waiting, count, waitMs);
  if (ready <= 0) {
    // Nothing arrived (or a signal came): c-ares retries or gives up the queries that are due.
    ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Errors and hang-ups are passed on as readable so that c-ares reads the socket and sees the
    // failure.
    const bool readable = (waiting[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    const bool writable = (waiting[i].revents & POLLOUT) != 0;
    if (readable || writable) {
      ares_process_fd(channel, readable ? waiting[i].fd : ARES_SOCKET_BAD,
                      writable ? waiting[i].fd : ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

NameLookup lookUpIpv4(const std::string& host, Deadline deadline, in_addr& address,
                      const std::string& nameServers) {
  if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) return NameLookup::Failed;
  ares_options options{};
  options.timeout = kQueryTimeoutMilliseconds;
  options.tries = kQueryTries;
  ares_channel channel = nullptr;
  Answer answer;
  if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) == ARES_SUCCESS &&
      (nameServers.empty() ||
       ares_set_servers_ports_csv(channel, nameServers.c_str()) == ARES_SUCCESS)) {
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_INET;
    ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, takeAnswer, &answer);
    while (!answer.done && std::chrono::steady_clock::now() < deadline)
      processOnce(channel, deadline);
    if (!answer.done) {
      ares_cancel(channel);  // calls takeAnswer with ARES_ECANCELLED
      answer.outcome = NameLookup::TimedOut;
    }
  }
  if (channel != nullptr) ares_destroy(channel);
  ares_library_cleanup();
  if (answer.outcome == NameLookup::Found) address = answer.address;
  return answer.outcome;
}

}  // namespace skyweave
