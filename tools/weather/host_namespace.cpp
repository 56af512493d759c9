/*
 * Builds one weather host. The constructor forks a holder over a SOCK_SEQPACKET pair. The child
 * unshares into a fresh network namespace, brings up loopback and a TUN device carrying the
 * address, then sends one message: "ok" with the device descriptor by SCM_RIGHTS, or a reason. The
 * parent waits at most setUpBoundMs for it and keeps the descriptor non-blocking. The holder then
 * only waits, so the namespace stays reachable through its process; release closes both ends and
 * kills and reaps it.
 */
#include "host_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace skyweave::weather {
namespace {

// How long the holder may take to set its namespace up.
constexpr int setUpBoundMs = 20000;
// The longest reason the parent reads. A longer record from the holder is cut to this size by the
// seqpacket receive.
constexpr std::size_t reasonBytes = 512;
// The holder moves its channel to descriptor 3, so one close_range call can close everything above
// it.
constexpr int holderChannelFd = 3;
constexpr int deviceQueuePackets = 10000;

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

sockaddr_in inetAddress(std::uint32_t address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  return in;
}

std::string bringUp(int ioctlSocket, const char* device) {
  ifreq request{};
  // Copying at most IFNAMSIZ-1 bytes into a zeroed request keeps the name terminated.
  std::strncpy(request.ifr_name, device, IFNAMSIZ - 1);
  if (ioctl(ioctlSocket, SIOCGIFFLAGS, &request) != 0)
    return failed("cannot read the device flags");
  // Read, modify, write: the device's other flags are kept as they were.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  if (ioctl(ioctlSocket, SIOCSIFFLAGS, &request) != 0) return failed("cannot bring the device up");
  return {};
}

// Inside the holder, after the namespace is its own: loopback up, the TUN device made and
// addressed. Returns the reason on failure.
std::string setUpDevice(std::uint32_t address, int& device) {
  const int ioctlSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (ioctlSocket < 0) return failed("cannot open a socket in the namespace");
  if (std::string error = bringUp(ioctlSocket, "lo"); !error.empty()) return "loopback: " + error;

  device = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (device < 0) return failed("cannot open /dev/net/tun");
  ifreq request{};
  std::strncpy(request.ifr_name, hostDeviceName, IFNAMSIZ - 1);
  // IFF_NO_PI makes each read or write a bare IP packet with no packet-information prefix.
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  if (ioctl(device, TUNSETIFF, &request) != 0) return failed("cannot create the TUN device");
  // The weather carries IPv4 only; IPv6's own chatter would only be dropped.
  const std::string ipv6Knob =
      std::string("/proc/sys/net/ipv6/conf/") + hostDeviceName + "/disable_ipv6";
  // Best effort only: setup still succeeds when this knob cannot be opened or written.
  if (const int knob = open(ipv6Knob.c_str(), O_WRONLY | O_CLOEXEC); knob >= 0) {
    (void)!write(knob, "1", 1);
    close(knob);
  }

  sockaddr_in in = inetAddress(address);
  std::memcpy(&request.ifr_addr, &in, sizeof in);
  // request still carries the TUN name from TUNSETIFF, so these ioctls on the plain socket act on
  // that device.
  if (ioctl(ioctlSocket, SIOCSIFADDR, &request) != 0) return failed("cannot set the address");
  in = inetAddress(~0u << (32 - hostPrefixBits));
  std::memcpy(&request.ifr_netmask, &in, sizeof in);
  if (ioctl(ioctlSocket, SIOCSIFNETMASK, &request) != 0) return failed("cannot set the netmask");
  // The weather decides every loss: the device's own queue to the router should never overflow.
  request.ifr_qlen = deviceQueuePackets;
  if (ioctl(ioctlSocket, SIOCSIFTXQLEN, &request) != 0)
    return failed("cannot set the queue length");
  if (std::string error = bringUp(ioctlSocket, hostDeviceName); !error.empty()) return error;
  close(ioctlSocket);
  return {};
}

// The holder's whole life: set up, report (the device with "ok", or the reason), then wait for
// the channel to close.
[[noreturn]] void hold(int channel, pid_t parent, std::uint32_t address) {
  // The kernel kills the holder when its parent dies. The getppid check covers a parent that died
  // between fork and prctl, because the signal would never come in that case.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  // Keep nothing of the router's but standard error: no other host's device or channel, and not
  // the router's own socket to the library.
  if (channel != holderChannelFd && dup2(channel, holderChannelFd) < 0) _exit(1);
  channel = holderChannelFd;
  // Closes every descriptor from 4 upward, leaving standard input, output, error and the channel.
  close_range(holderChannelFd + 1, ~0u, 0);
  const int nothing = open("/dev/null", O_RDWR);
  dup2(nothing, STDIN_FILENO);
  dup2(nothing, STDOUT_FILENO);
  // Closes /dev/null's own descriptor unless it landed on a standard descriptor or on the channel.
  if (nothing > STDERR_FILENO && nothing != channel) close(nothing);
  int device = -1;
  std::string reason;
  if (unshare(CLONE_NEWNET) != 0) {
    reason = failed("cannot create a network namespace");
  } else {
    reason = setUpDevice(address, device);
  }
  const std::string message = reason.empty() ? "ok" : reason;
  iovec part{const_cast<char*>(message.data()), message.size()};
  // Room for exactly one descriptor. It is attached only on success, so a reason never arrives
  // with a descriptor.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  if (reason.empty()) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &device, sizeof device);
  }
  // One sendmsg is one seqpacket record, so the parent gets the text and the descriptor together.
  // MSG_NOSIGNAL turns a vanished parent into an error instead of SIGPIPE.
  if (sendmsg(channel, &header, MSG_NOSIGNAL) < 0) _exit(1);
  if (device >= 0) close(device);  // the router holds it now
  char ignored;
  // Blocks until the router closes its end (read returns 0), or until an error other than EINTR.
  while (read(channel, &ignored, 1) > 0 || errno == EINTR) {
  }
  _exit(0);
}

}  // namespace

HostNamespace::HostNamespace(std::uint32_t address) {
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of any program the router later execs.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error(failed("cannot make a channel to a namespace holder"));
  }
  // Taken before fork, so the child can compare it with getppid.
  const pid_t parent = getpid();
  holder_ = fork();
  if (holder_ < 0) {
    close(ends[0]);
    close(ends[1]);
    throw std::runtime_error(failed("cannot start a namespace holder"));
  }
  if (holder_ == 0) {
    close(ends[0]);
    // hold never returns, so the child never runs the parent's code below.
    hold(ends[1], parent, address);
  }
  close(ends[1]);
  channel_ = ends[0];

  std::string reason = "the namespace holder did not answer";
  pollfd waiting{channel_, POLLIN, 0};
  // A timeout or a poll error leaves the default reason. So does a holder that died, because
  // recvmsg then returns 0.
  if (poll(&waiting, 1, setUpBoundMs) == 1) {
    char text[reasonBytes];
    iovec part{text, sizeof text};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the received device close-on-exec in the same call.
    const ssize_t got = recvmsg(channel_, &header, MSG_CMSG_CLOEXEC);
    const cmsghdr* rights = got > 0 ? CMSG_FIRSTHDR(&header) : nullptr;
    if (rights && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS) {
      std::memcpy(&device_, CMSG_DATA(rights), sizeof device_);
    }
    if (got > 0) reason.assign(text, static_cast<std::size_t>(got));
  }
  // The device is kept only when a descriptor arrived and the text is exactly "ok".
  if (device_ < 0 || reason != "ok") {
    if (device_ >= 0) close(device_);
    device_ = -1;
    // The destructor does not run when a constructor throws, so the holder and the descriptors are
    // released here.
    release();
    throw std::runtime_error("cannot set up a weather host: " + reason);
  }
  // Non-blocking, so the router's read of an empty device returns at once instead of stalling.
  fcntl(device_, F_SETFL, fcntl(device_, F_GETFL) | O_NONBLOCK);
}

HostNamespace::~HostNamespace() { release(); }

void HostNamespace::release() {
  if (device_ >= 0) close(device_);
  if (channel_ >= 0) close(channel_);
  if (holder_ > 0) {
    kill(holder_, SIGKILL);
    // Retries on EINTR so the killed holder is always reaped and leaves no zombie.
    while (waitpid(holder_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  device_ = channel_ = -1;
  holder_ = -1;
}

}  // namespace skyweave::weather
