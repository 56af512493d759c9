// skyweave-weather: the network weather by hand. Starts the hosts named on the command line (and
// the relay side) with their profiles, prints each host's address and the command prefix that
// runs a program inside it, and keeps the weather until standard input ends or it is
// interrupted; then prints each host's packet counters.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "fault_text.h"
#include "weather_network.h"

namespace {

using namespace skyweave::weather;

// Written by the signal handler and read by the loop below; volatile sig_atomic_t is the type a
// handler may set safely.
volatile sig_atomic_t interrupted = 0;

// Returns when standard input reaches its end or fails, or once SIGINT or SIGTERM has arrived.
void waitForTheEnd() {
  // The empty initializer leaves sa_flags at zero, so a signal interrupts poll with EINTR and the
  // loop condition sees the flag.
  struct sigaction onSignal {};
  // A lambda that captures nothing converts to the plain function pointer sa_handler needs.
  onSignal.sa_handler = [](int) { interrupted = 1; };
  sigaction(SIGINT, &onSignal, nullptr);
  sigaction(SIGTERM, &onSignal, nullptr);
  char chunk[256];
  while (!interrupted) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    // Input is read and thrown away; only end of input (read returning 0) or a read error ends the
    // wait.
    if (poll(&input, 1, -1) == 1 && read(STDIN_FILENO, chunk, sizeof chunk) <= 0) return;
  }
}

// Joins with single spaces and no quoting, so an argument containing a space would print
// ambiguously.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "skyweave-weather: hosts in network namespaces of their own, joined by a router that gives\n"
      "each the delay, jitter, loss and faults of a profile. Needs root."};
  std::vector<std::string> hostTexts;
  std::vector<std::string> faultTexts;
  // A fixed default seed means two runs without --seed give every packet the same fate.
  std::uint64_t seed = 1;
  std::string profileList;
  for (const std::string& name : profileNames())
    profileList += (profileList.empty() ? "" : ", ") + name;
  app.add_option("hosts", hostTexts, "HOST=PROFILE for each pilot host; profiles: " + profileList)
      ->required();
  app.add_option("--seed", seed, "Seed of every random decision")->capture_default_str();
  app.add_option(
      "--fault", faultTexts,
      "A scheduled fault, e.g. kind=blackout,host=pilot1,at=10,seconds=5 (kinds: natRemap, "
      "blackout, lossBurst, duplicate, reorder; percent=, hold= in ms)");
  // Returns from main on a parse error or after printing --help.
  CLI11_PARSE(app, argc, argv);

  try {
    std::vector<HostPlan> hosts;
    for (const std::string& text : hostTexts) {
      // Splits at the first '=', so "a=b=c" gives host "a" and profile "b=c", which profileNamed
      // then rejects.
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos)
        throw std::invalid_argument("\"" + text + "\" is not HOST=PROFILE");
      hosts.push_back({text.substr(0, equals), profileNamed(text.substr(equals + 1))});
    }
    std::vector<Fault> faults;
    for (const std::string& text : faultTexts) faults.push_back(faultFromText(text));
    Network network(hosts, seed, faults);
    // The relay side is listed first because Network always adds it, whether or not it was named
    // here.
    std::vector<std::string> names{std::string(relaysHost)};
    for (const HostPlan& host : hosts) names.push_back(host.name);
    for (const std::string& name : names) {
      std::printf("%-12s %-12s %s COMMAND...\n", name.c_str(), network.address(name).c_str(),
                  joined(network.runIn(name)).c_str());
    }
    std::printf("the weather holds until standard input ends or Ctrl-C\n");
    std::fflush(stdout);
    waitForTheEnd();
    // Stopping first reads the counters one last time and ends the router, so the counters() calls
    // below only return those stored final values.
    network.stop();
    std::printf("%-12s %s\n", "host",
                "up: forwarded lost duplicated held | down: forwarded lost duplicated held");
    for (const std::string& name : names) {
      const Counters c = network.counters(name);
      std::printf("%-12s up: %llu %llu %llu %llu | down: %llu %llu %llu %llu\n", name.c_str(),
                  static_cast<unsigned long long>(c.up.forwarded),
                  static_cast<unsigned long long>(c.up.lost),
                  static_cast<unsigned long long>(c.up.duplicated),
                  static_cast<unsigned long long>(c.up.heldBack),
                  static_cast<unsigned long long>(c.down.forwarded),
                  static_cast<unsigned long long>(c.down.lost),
                  static_cast<unsigned long long>(c.down.duplicated),
                  static_cast<unsigned long long>(c.down.heldBack));
    }
  } catch (const std::exception& error) {
    // Bad host or fault text, an unknown profile, missing root or a router that does not start all
    // end up here.
    std::fprintf(stderr, "skyweave-weather: %s\n", error.what());
    return 1;
  }
  return 0;
}
