// skyweave-server: the relay that pilots fly together through.
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>

#include "accounts.h"
#include "event_log.h"
#include "relay_server.h"
#include "server_options.h"

namespace {

// Every pilot holds a socket; the default soft limit of 1024 descriptors would cap the server
// far below its other limits.
void raiseDescriptorLimit(skyweave::server::EventLog& log) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) log.line("could not raise the descriptor limit");
}

// The host name and the port as a relay name, so that relays on one host differ: other
// characters become '-', and the host name is cut to leave room for the port.
std::string defaultRelayName(unsigned short port) {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  std::string name(host);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '-';
  }
  if (name.empty()) name = "relay";
  const std::string suffix = "-" + std::to_string(port);
  name.resize(std::min(name.size(), skyweave::server::kMaxRelayNameBytes - suffix.size()));
  return name + suffix;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace skyweave::server;
  CLI::App app{"skyweave-server: relays pilots' positions, identities and chat"};
  ServerOptions options;
  addServerOptions(app, options);
  app.set_version_flag("--version", "skyweave-server " SKYWEAVE_VERSION);
  CLI11_PARSE(app, argc, argv);

  // A write to a pipe whose reader went away (stdout through a tee that ended) fails with EPIPE,
  // and the statistics line says so, instead of the signal ending the relay.
  std::signal(SIGPIPE, SIG_IGN);
  EventLog log;
  std::optional<Accounts> accounts;
  if (!options.accountsFile.empty()) {
    std::string error;
    accounts = Accounts::load(options.accountsFile, error);
    if (!accounts) {
      std::fprintf(stderr, "skyweave-server: %s\n", error.c_str());
      return 1;
    }
  }
  raiseDescriptorLimit(log);

  asio::io_context io(1);
  std::optional<RelayServer> server;
  try {
    server.emplace(io, options, std::move(accounts), log);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "skyweave-server: cannot listen on %s port %d: %s\n",
                 options.listenAddress.c_str(), options.port, error.what());
    return 1;
  }
  // With port 0 the port is known only now.
  if (options.relayName.empty())
    options.relayName = defaultRelayName(server->localEndpoint().port());
  if (const std::string error = server->start(); !error.empty()) {
    std::fprintf(stderr, "skyweave-server: %s\n", error.c_str());
    return 1;
  }
  const auto endpoint = server->localEndpoint();
  std::printf("listening on %s:%u\n", endpoint.address().to_string().c_str(),
              static_cast<unsigned>(endpoint.port()));
  if (std::fflush(stdout) != 0) log.line("cannot write to stdout; the relay goes on without it");
  log.line(options.accountsFile.empty() ? "open server: any user may log in"
                                        : "accounts from " + options.accountsFile);

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](std::error_code error, int signal) {
    if (error) return;
    log.line("stopping on signal " + std::to_string(signal));
    io.stop();
  });
  // A terminal that closes (SIGHUP) or a script that signals for a log rotation (SIGUSR1) must
  // not end the pilots' flight; the relay has nothing to reload.
  asio::signal_set ignored(io, SIGHUP, SIGUSR1);
  std::function<void(std::error_code, int)> ignore = [&](std::error_code error, int signal) {
    if (error) return;
    log.line("signal " + std::to_string(signal) + " ignored");
    ignored.async_wait(ignore);
  };
  ignored.async_wait(ignore);
  io.run();
  if (!server->failure().empty()) {
    std::fprintf(stderr, "skyweave-server: %s\n", server->failure().c_str());
    return 1;
  }
  return 0;
}
