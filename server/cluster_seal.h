// Only relays that hold the cluster's key speak on the cluster. Every message a relay publishes
// is sealed as "TAG NONCE COUNTER RELAY\nBODY": TAG is the HMAC-SHA-256 under the key (64 hex
// digits) of the subject, a line feed, and everything after TAG and its space; NONCE (16 hex
// digits) is drawn at each start of the relay and COUNTER grows with every message and is never
// behind the sender's clock in microseconds of the Unix epoch. A receiver thus refuses a message
// heard before, or sent long ago (ReplayGuard), while a restarted relay, with a fresh nonce, is
// heard at once.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skyweave::server {

// A key shorter than this is refused: `openssl rand -hex 32` makes a good one.
inline constexpr std::size_t kMinClusterKeyBytes = 32;
// What a seal adds to a body, at most.
inline constexpr std::size_t kMaxSealBytes = 64 + 1 + 16 + 1 + 20 + 1 + 32 + 1;

// The key from a file only its owner may read; trailing white space (a final line feed) is not
// part of it. Nothing, with a message for the operator in error, when it cannot be used.
std::optional<std::string> loadClusterKey(const std::string& path, std::string& error);

struct Unsealed {
  std::string_view relay;
  std::string_view nonce;
  std::uint64_t counter = 0;
  std::string_view body;
};

enum class UnsealError {
  Untagged,  // no seal at all, or one that is not made as ours are
  BadTag,    // a seal that the key did not make, or a message changed since
};

struct UnsealResult {
  std::optional<Unsealed> message;  // views into the sealed text
  UnsealError error = UnsealError::Untagged;
};

class ClusterSeal {
 public:
  // relay: the name this relay seals its messages with; the nonce is drawn here.
  ClusterSeal(std::string_view key, std::string relay);
  ~ClusterSeal();
  ClusterSeal(const ClusterSeal&) = delete;
  ClusterSeal& operator=(const ClusterSeal&) = delete;

  // nowMicros: the wall clock, in microseconds of the Unix epoch.
  std::string seal(std::string_view subject, std::string_view body, std::uint64_t nowMicros);
  // Checks the tag in constant time; never throws.
  UnsealResult open(std::string_view subject, std::string_view sealed) const;
  const std::string& nonce() const { return nonce_; }

 private:
  // The tag of subject and the sealed text after the tag, as 64 hex digits.
  std::string tag(std::string_view subject, std::string_view rest) const;

  EVP_MAC_CTX* keyed_ = nullptr;  // copied for each message: the key is set up once
  std::string relay_;
  std::string nonce_;
  std::uint64_t counter_ = 0;
};

}  // namespace skyweave::server
