/*
 * Seals and opens the messages relays exchange. The cluster key is read from an owner-only file
 * and set into one HMAC-SHA-256 context, and tag copies that context for each message. seal and
 * open share tag: seal writes a fresh tag before the nonce, counter, relay and body, while open
 * parses the head, recomputes the tag over the same bytes and compares the two. seal changes the
 * counter, which is the only state that moves after construction.
 */
#include "cluster_seal.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "owner_only_file.h"

namespace skyweave::server {

namespace {

constexpr std::size_t kTagHexDigits = 64;
constexpr std::size_t kNonceHexDigits = 16;

// Two lowercase digits per byte, high nibble first: the byte 0xa7 becomes "a7", so 32 digest bytes
// give the 64 digits of a tag.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xf];
  }
  return out;
}

// Uppercase digits are refused because hex only writes lowercase, so a tag has one spelling that
// can match.
bool isLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> loadClusterKey(const std::string& path, std::string& error) {
  std::optional<std::string> key = readOwnerOnlyFile(path, "cluster key file", error);
  if (!key) return std::nullopt;
  while (!key->empty() && std::isspace(static_cast<unsigned char>(key->back()))) key->pop_back();
  if (key->size() < kMinClusterKeyBytes) {
    error = "cluster key file " + path + " holds " + std::to_string(key->size()) +
            " bytes; a key needs at least " + std::to_string(kMinClusterKeyBytes) +
            " (openssl rand -hex 32 makes one)";
    return std::nullopt;
  }
  return key;
}

ClusterSeal::ClusterSeal(std::string_view key, std::string relay) : relay_(std::move(relay)) {
  // EVP_MAC_CTX_new keeps its own reference to the algorithm, so the fetched MAC can be freed at
  // once.
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  keyed_ = mac ? EVP_MAC_CTX_new(mac) : nullptr;
  EVP_MAC_free(mac);
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_END};
  unsigned char nonce[kNonceHexDigits / 2];
  // The destructor does not run when a constructor throws, so the context is freed here before the
  // throw.
  if (!keyed_ ||
      EVP_MAC_init(keyed_, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                   params) != 1 ||
      RAND_bytes(nonce, sizeof nonce) != 1) {
    EVP_MAC_CTX_free(keyed_);
    throw std::runtime_error("libcrypto cannot make HMAC-SHA-256 tags");
  }
  // Eight random bytes give the 16 hex digits of kNonceHexDigits.
  nonce_ = hex(nonce, sizeof nonce);
}

ClusterSeal::~ClusterSeal() { EVP_MAC_CTX_free(keyed_); }

std::string ClusterSeal::tag(std::string_view subject, std::string_view rest) const {
  // The keyed context is copied, so this method can stay const and the key is not set up again;
  // finishing a copy leaves keyed_ ready for the next message.
  EVP_MAC_CTX* context = EVP_MAC_CTX_dup(keyed_);
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t size = 0;
  const bool made = context &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(subject.data()),
                                   subject.size()) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>("\n"), 1) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(rest.data()),
                                   rest.size()) == 1 &&
                    EVP_MAC_final(context, digest, &size, sizeof digest) == 1;
  EVP_MAC_CTX_free(context);
  // A tag that could not be made matches no real one.
  return made ? hex(digest, size) : std::string();
}

std::string ClusterSeal::seal(std::string_view subject, std::string_view body,
                              std::uint64_t nowMicros) {
  // The counter always grows, and it catches up with the clock: from 1000, a clock of 900 gives
  // 1001, and a clock of 5000 gives 5000.
  counter_ = std::max(counter_ + 1, nowMicros);
  std::string rest = nonce_ + ' ' + std::to_string(counter_) + ' ' + relay_ + '\n';
  rest += body;
  std::string sealed = tag(subject, rest);
  sealed.reserve(sealed.size() + 1 + rest.size());
  sealed += ' ';
  sealed += rest;
  return sealed;
}

UnsealResult ClusterSeal::open(std::string_view subject, std::string_view sealed) const {
  UnsealResult result;
  const std::size_t line = sealed.find('\n');
  // The search for the line feed bounds the head by kMaxSealBytes, so a body of any size is not
  // scanned for a head.
  if (line == std::string_view::npos || line > kMaxSealBytes) return result;
  const std::string_view head = sealed.substr(0, line);
  // TAG NONCE COUNTER RELAY
  if (head.size() < kTagHexDigits + kNonceHexDigits + 5 || head[kTagHexDigits] != ' ' ||
      head[kTagHexDigits + 1 + kNonceHexDigits] != ' ') {
    // Head size 85 is the least a head can hold: 64 tag digits, a space, 16 nonce digits, a space,
    // one counter digit, a space and one relay character.
    return result;
  }
  const std::string_view tagText = head.substr(0, kTagHexDigits);
  const std::string_view nonce = head.substr(kTagHexDigits + 1, kNonceHexDigits);
  const std::string_view counterAndRelay = head.substr(kTagHexDigits + 2 + kNonceHexDigits);
  const std::size_t space = counterAndRelay.find(' ');
  if (space == std::string_view::npos || !isLowerHex(tagText) || !isLowerHex(nonce)) {
    return result;
  }
  Unsealed unsealed;
  const std::string_view counter = counterAndRelay.substr(0, space);
  const auto [end, failure] =
      std::from_chars(counter.data(), counter.data() + counter.size(), unsealed.counter);
  // The failure test comes first, so an empty counter never reaches counter[0]. A leading '0' is
  // refused, which rules out zero and gives each counter only one spelling.
  if (failure != std::errc() || end != counter.data() + counter.size() || counter[0] == '0') {
    return result;
  }
  // The tag covers everything after the tag's space, including the body.
  const std::string expected = tag(subject, sealed.substr(kTagHexDigits + 1));
  // An empty expected tag, made when libcrypto failed, fails the size test and is reported as
  // BadTag.
  if (expected.size() != kTagHexDigits ||
      CRYPTO_memcmp(expected.data(), tagText.data(), kTagHexDigits) != 0) {
    result.error = UnsealError::BadTag;
    return result;
  }
  // The relay is the rest of the head and may itself contain spaces.
  unsealed.relay = counterAndRelay.substr(space + 1);
  unsealed.nonce = nonce;
  unsealed.body = sealed.substr(line + 1);
  result.message = unsealed;
  return result;
}

}  // namespace skyweave::server
