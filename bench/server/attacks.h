// The attack mix: what misbehaving clients do to the relay beside honest pilots. Each attack
// sets itself up (its sessions log in), says it is ready, and keeps at it until stopped.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace skyweave::bench {

// Client numbers of the attackers start here; every client's user is "u<number>", password "pw".
inline constexpr int kFirstAttackerClientId = 12000;

struct AttackContext {
  int port;
  double scale;  // 1: the sizes below; smaller for a quick run
  std::atomic<bool>& stop;
  std::atomic<bool>& ready;
  std::atomic<long long>& actions;  // what the attack managed to do (see its unit)
  int scaled(int count) const { return std::max(1, static_cast<int>(count * scale)); }
};

struct Attack {
  std::string name;
  std::string actionUnit;  // "chat lines sent", ...
  std::function<void(AttackContext&)> run;
};

// Chat from 100 sessions of one address and from 200 sessions of as many addresses, each within
// its client's line rate; 1,500 readers that never read while ten pilots chat; 3,000 sessions that
// reported once, in one crowd, and fell silent; a stream of junk datagrams; password guessing
// from one address; blank lines on eight connections; connections opened and closed at once.
std::vector<Attack> attackMix();

}  // namespace skyweave::bench
