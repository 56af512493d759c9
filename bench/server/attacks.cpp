#include "attacks.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "load_clients.h"
#include "support/socket_address.h"
#include "wire/client_messages.h"

namespace skyweave::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Loopback blocks of the attacks' addresses (the honest pilots use others).
constexpr int kChatOneAddressBlock = 10;
constexpr int kChatManyBlock = 11;
constexpr int kSlowReaderBlock = 12;
constexpr int kChatterBlock = 13;
constexpr int kSilentBlock = 14;
constexpr int kJunkBlock = 15;
constexpr int kGuessBlock = 16;
constexpr int kBlankLineBlock = 17;
constexpr int kConnectBlock = 18;

std::string userOf(int clientId) { return "u" + std::to_string(clientId); }

// count sessions, client numbers from first on, each from address(i); those refused at once are
// kept too (their sockets simply fail).
std::vector<Client> openSessions(const AttackContext& context, int first, int count,
                                 const std::function<std::string(int)>& address,
                                 int streamReceiveBytes = 0) {
  std::vector<Client> sessions;
  for (int i = 0; i < count && !context.stop; ++i) {
    sessions.push_back(connectClient(
        context.port, {first + i, userOf(first + i), address(i), true, streamReceiveBytes, 0}));
  }
  return sessions;
}

void closeAll(std::vector<Client>& clients) {
  for (Client& client : clients) closeClient(client);
}

// Every session sends linesPerSecond chat lines of text, and reads what it is sent.
void chatUntilStopped(AttackContext& context, std::vector<Client>& sessions, double linesPerSecond,
                      const std::string& text, bool readOwn = true) {
  const auto period = std::chrono::duration<double>(1.0 / linesPerSecond);
  auto next = Clock::now();
  while (!context.stop) {
    for (const Client& session : sessions) {
      const std::string line = buildChatMessage(session.clientId, text);
      if (send(session.tcp, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
        ++context.actions;
      }
      if (readOwn) drainStream(session.tcp);
    }
    next += std::chrono::duration_cast<Clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
}

// count sessions, each chatting ten lines a second (within its client's line rate).
void chatAmplification(AttackContext& context, int count,
                       const std::function<std::string(int)>& address) {
  std::vector<Client> sessions =
      openSessions(context, kFirstAttackerClientId, context.scaled(count), address);
  context.ready = true;
  chatUntilStopped(context, sessions, 10.0, "chat amplification");
  closeAll(sessions);
}

void chatFromOneAddress(AttackContext& context) {
  chatAmplification(context, 100, [](int) { return loopbackAddressOf(kChatOneAddressBlock, 0); });
}

void chatFromManyAddresses(AttackContext& context) {
  chatAmplification(context, 200, [](int i) { return loopbackAddressOf(kChatManyBlock, i); });
}

void slowReaders(AttackContext& context) {
  std::vector<Client> readers = openSessions(
      context, kFirstAttackerClientId, context.scaled(1500),
      [](int i) { return loopbackAddressOf(kSlowReaderBlock, i); }, 4096);
  std::vector<Client> chatters =
      openSessions(context, kFirstAttackerClientId + 5000, 10,
                   [](int i) { return loopbackAddressOf(kChatterBlock, i); });
  context.ready = true;
  chatUntilStopped(context, chatters, 10.0, std::string(500, 'r'));
  closeAll(chatters);
  closeAll(readers);
}

// Sessions that report once from one crowd far from the honest pilots, then say nothing.
void silentSessions(AttackContext& context) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  std::vector<Client> sessions =
      openSessions(context, kFirstAttackerClientId, context.scaled(3000),
                   [](int i) { return loopbackAddressOf(kSilentBlock, i); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the logins first
  for (Client& session : sessions) {
    session.latitude = 30.0f + spread(random);
    session.longitude = 30.0f + spread(random);
  }
  reportOnce(context.port, sessions);
  context.ready = true;
  while (!context.stop) {
    for (const Client& session : sessions) drainStream(session.tcp);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  closeAll(sessions);
}

// message with its field-th value (1 to 42) replaced by text.
std::string withValue(const std::string& message, int field, const std::string& text) {
  std::size_t start = message.find("|LOC|") + 5;
  for (int i = 1; i < field; ++i) start = message.find('|', start) + 1;
  const std::size_t end = std::min(message.find('|', start), message.size());
  return message.substr(0, start) + text + message.substr(end);
}

// Malformed datagrams, reports for nobody, reports of honest pilots from another address, and
// from a session of its own near the honest pilots, reports no receiver could use.
void junkDatagrams(AttackContext& context) {
  std::vector<Client> own = openSessions(context, kFirstAttackerClientId, 1,
                                         [](int) { return loopbackAddressOf(kJunkBlock, 0); });
  own[0].latitude = 47.0f;
  own[0].longitude = 8.0f;
  const std::string report = reportOf(own[0], 0);
  Client honestNumber = own[0];
  honestNumber.clientId = 1;
  const std::vector<std::string> junk = {
      withValue(report, 7, "nan"),
      withValue(report, 1, "1e39"),
      withValue(report, 9, "-inf"),
      withValue(report, 4, "4\r\n7"),
      withValue(report, 10, "0." + std::string(1248, '1')),  // a record past 1400 bytes
      "hello there",
      reportOf({29999, -1, -1, 47.0f, 8.0f}, 0),
      reportOf(honestNumber, 0),
  };
  const int spoofer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in elsewhere = skyweave::testing::ipv4Address(loopbackAddressOf(kJunkBlock, 1), 0);
  bind(spoofer, reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere);
  const sockaddr_in server = skyweave::testing::loopbackAddress(context.port);
  context.ready = true;
  constexpr double kDatagramsPerSecond = 20000;
  constexpr int kBurst = 100;
  auto next = Clock::now();
  std::size_t turn = 0;
  while (!context.stop) {
    for (int i = 0; i < kBurst; ++i, ++turn) {
      const std::string& datagram = junk[turn % junk.size()];
      // The bad reports come from the session's own port; the rest from another address.
      const int from = turn % junk.size() < 5 ? own[0].udp : spoofer;
      sendto(from, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&server),
             sizeof server);
      ++context.actions;
    }
    drainStream(own[0].tcp);
    next += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kBurst / kDatagramsPerSecond));
    std::this_thread::sleep_until(next);
  }
  close(spoofer);
  closeAll(own);
}

// Logins as an honest pilot's user with wrong passwords from one address, four at a time, each
// waiting for the refusal.
void passwordGuessing(AttackContext& context) {
  context.ready = true;
  std::vector<std::thread> guessers;
  for (int g = 0; g < 4; ++g) {
    guessers.emplace_back([&context, g] {
      for (int attempt = 0; !context.stop; ++attempt) {
        try {
          Client guess = connectClient(
              context.port, {1, userOf(1), loopbackAddressOf(kGuessBlock, 0), false, 0, 0,
                             "guess " + std::to_string(g) + " " + std::to_string(attempt)});
          pollfd closed{guess.tcp, POLLIN, 0};
          for (int waited = 0; waited < 20 && !context.stop && drainStream(guess.tcp); ++waited) {
            poll(&closed, 1, 50);
          }
          ++context.actions;
          closeClient(guess);
        } catch (const std::exception&) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    });
  }
  for (std::thread& guesser : guessers) guesser.join();
}

void blankLines(AttackContext& context) {
  std::vector<Client> sessions = openSessions(context, kFirstAttackerClientId, 8, [](int i) {
    return loopbackAddressOf(kBlankLineBlock, i);
  });
  const std::string blanks(65536, '\n');
  context.ready = true;
  while (!context.stop) {
    bool anyTaken = false;
    for (const Client& session : sessions) {
      const ssize_t n =
          send(session.tcp, blanks.data(), blanks.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        context.actions += n;
        anyTaken = true;
      }
      drainStream(session.tcp);
    }
    if (!anyTaken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  closeAll(sessions);
}

void connectAndClose(AttackContext& context) {
  const sockaddr_in local = skyweave::testing::ipv4Address(loopbackAddressOf(kConnectBlock, 0), 0);
  const sockaddr_in server = skyweave::testing::loopbackAddress(context.port);
  context.ready = true;
  const linger reset{1, 0};  // no TIME_WAIT left behind to run out of ports
  while (!context.stop) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
      ++context.actions;
    }
    close(fd);
  }
}

}  // namespace

std::vector<Attack> attackMix() {
  return {
      {"chat: 100 sessions, one address", "chat lines sent", chatFromOneAddress},
      {"chat: 200 sessions, 200 addresses", "chat lines sent", chatFromManyAddresses},
      {"1,500 slow readers, 10 chatting", "chat lines sent", slowReaders},
      {"3,000 silent sessions in a crowd", "", silentSessions},
      {"junk datagrams", "datagrams sent", junkDatagrams},
      {"password guessing, one address", "guesses answered", passwordGuessing},
      {"blank lines, 8 connections", "bytes sent", blankLines},
      {"connect and close, one address", "connections", connectAndClose},
  };
}

}  // namespace skyweave::bench
