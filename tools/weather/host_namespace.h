// One host of the weather: a network namespace of its own, anonymous, held by a small child
// process, with a TUN device carrying the host's address. The router reads and writes the host's
// packets through the device.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace skyweave::weather {

// The name of every host's TUN device inside its namespace.
inline constexpr const char* hostDeviceName = "sw0";
// Every host's address lies in this /24, on its TUN device only.
inline constexpr std::uint32_t hostNetwork = (10u << 24) | (213u << 16);
inline constexpr int hostPrefixBits = 24;

class HostNamespace {
 public:
  // Forks the holder, which enters a new network namespace, brings loopback up, creates the TUN
  // device with `address` (host order) on the /24, hands the device back and waits. The holder
  // dies with the process that made it, and when this object closes its end, so a killed router
  // leaves no namespace behind. Throws std::runtime_error with the holder's reason on failure.
  explicit HostNamespace(std::uint32_t address);
  ~HostNamespace();
  HostNamespace(const HostNamespace&) = delete;
  HostNamespace& operator=(const HostNamespace&) = delete;

  // The TUN device, non-blocking: each read is one packet the host sent, each write one it
  // receives.
  int device() const { return device_; }
  // The holder's process id: /proc/<holder>/ns/net is the host's namespace.
  pid_t holder() const { return holder_; }

 private:
  // Closes the device and the channel, and ends and reaps the holder.
  void release();

  pid_t holder_ = -1;
  int channel_ = -1;  // to the holder; closing it ends the holder
  int device_ = -1;
};

}  // namespace skyweave::weather
