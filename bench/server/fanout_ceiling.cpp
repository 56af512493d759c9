#include "fanout_ceiling.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "pinned_process.h"

namespace skyweave::bench {

namespace {

constexpr int kPeers = 19;
constexpr int kBatch = 64;

int boundSocket(sockaddr_in& address, int receiveBufferBytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (receiveBufferBytes > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return fd;
}

// The loop itself: runs in a child process until the deadline, then writes its count to
// resultFd.
void runLoop(int inFd, const std::vector<sockaddr_in>& peers, double seconds, int resultFd) {
  std::vector<std::array<char, 1500>> buffers(kBatch);
  std::vector<iovec> in(kBatch);
  std::vector<mmsghdr> received(kBatch);
  std::vector<mmsghdr> sent(kBatch * kPeers);
  std::vector<iovec> out(kBatch * kPeers);
  timeval wait{0, 100000};
  setsockopt(inFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  long long fanouts = 0;
  std::size_t nextPeer = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kBatch; ++i) {
      in[i] = {buffers[i].data(), buffers[i].size()};
      received[i] = {};
      received[i].msg_hdr.msg_iov = &in[i];
      received[i].msg_hdr.msg_iovlen = 1;
    }
    const int count = recvmmsg(inFd, received.data(), kBatch, MSG_WAITFORONE, nullptr);
    if (count <= 0) continue;
    int messages = 0;
    for (int i = 0; i < count; ++i) {
      for (int peer = 0; peer < kPeers; ++peer, ++messages) {
        out[messages] = {buffers[i].data(), received[i].msg_len};
        sent[messages] = {};
        sent[messages].msg_hdr.msg_iov = &out[messages];
        sent[messages].msg_hdr.msg_iovlen = 1;
        sent[messages].msg_hdr.msg_name = const_cast<sockaddr_in*>(&peers[nextPeer]);
        nextPeer = (nextPeer + 1) % peers.size();
        sent[messages].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      }
    }
    for (int done = 0; done < messages;) {
      const int n = sendmmsg(inFd, sent.data() + done, std::min(messages - done, 1024), 0);
      if (n <= 0) break;
      done += n;
    }
    fanouts += count;
  }
  if (write(resultFd, &fanouts, sizeof fanouts) != sizeof fanouts) _exit(1);
}

}  // namespace

FanoutCeiling measureFanoutCeiling(std::size_t datagramBytes, double seconds, int peerPool,
                                   int loopCore, int senderCore) {
  sockaddr_in loopAddress;
  const int loopFd = boundSocket(loopAddress, 8 << 20);
  // The peers never read, as most receivers in the load run: a full socket drops.
  const std::size_t poolSize = static_cast<std::size_t>(std::max(peerPool, kPeers));
  std::vector<sockaddr_in> peers(poolSize);
  std::vector<int> peerFds(poolSize);
  for (std::size_t peer = 0; peer < poolSize; ++peer) {
    peerFds[peer] = boundSocket(peers[peer], 4096);
  }
  int result[2];
  if (pipe(result) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    pinToCore(loopCore);
    runLoop(loopFd, peers, seconds, result[1]);
    _exit(0);
  }
  close(result[1]);

  pinToCore(senderCore);
  const int senderFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const std::string payload(datagramBytes, '7');
  std::vector<iovec> vectors(kBatch, iovec{const_cast<char*>(payload.data()), payload.size()});
  std::vector<mmsghdr> messages(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &loopAddress;
    messages[i].msg_hdr.msg_namelen = sizeof loopAddress;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    sendmmsg(senderFd, messages.data(), kBatch, 0);
  }
  long long fanouts = 0;
  if (read(result[0], &fanouts, sizeof fanouts) != sizeof fanouts) fanouts = 0;
  waitpid(child, nullptr, 0);
  close(result[0]);
  close(senderFd);
  close(loopFd);
  for (const int fd : peerFds) close(fd);

  const double perSecond = static_cast<double>(fanouts) / seconds;
  return {perSecond, perSecond > 0 ? 1e6 / perSecond : 0, perSecond / 33.0};
}

}  // namespace skyweave::bench
