/*
 * Binds each ServerOptions field to a CLI11 option, so parsing writes straight into the struct,
 * whose initial values are the defaults. capture_default_str records the field's value at
 * registration for the help text, so options must still hold its defaults when this runs.
 * Validators reject bad values at parse time, before any server code reads them.
 */
#include "server_options.h"

#include <CLI/CLI.hpp>

#include "cluster_messages.h"

namespace skyweave::server {

// app keeps references to the fields of options, so options must outlive every parse through app.
void addServerOptions(CLI::App& app, ServerOptions& options) {
  app.add_option("--listen", options.listenAddress,
                 "Address or host name to listen on (TCP and UDP; a name's first IPv4 address)")
      ->capture_default_str();
  // CLI::Range is inclusive at both ends, so 0 and 65535 pass and 65536 fails.
  app.add_option("--port", options.port, "Port for TCP and UDP; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  // No default is captured because the field starts empty. ExistingFile runs only when the option
  // is given, so leaving it out passes.
  app.add_option("--accounts", options.accountsFile,
                 "File of user:password lines; without it the server is open")
      ->check(CLI::ExistingFile);
  // PositiveNumber rejects 0 as well as negatives, so no timeout can be switched off with zero.
  app.add_option("--login-timeout", options.loginTimeoutSeconds,
                 "Seconds a new connection has to send its login line")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--silence-timeout", options.silenceTimeoutSeconds,
                 "Seconds without any message before a session is closed")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // The bounds are std::size_t so they match the field's type: 64 to 1 << 20, that is 1,048,576
  // bytes.
  app.add_option("--max-line-bytes", options.maxLineBytes, "Longest TCP line accepted")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{64}, std::size_t{1} << 20));
  // The upper bound 1 << 30 is 1,073,741,824 bytes.
  app.add_option("--max-output-bytes", options.maxOutputBytes,
                 "Unsent TCP text a client may fall behind by before it is disconnected")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));
  // The bounds are ints, 1 to 1,048,576 connections, so zero sessions cannot be configured.
  app.add_option("--max-sessions", options.maxSessions, "Connections served at once")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--max-sessions-per-address", options.maxSessionsPerAddress,
                 "Connections served at once from one address")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--max-lines-per-second", options.maxLinesPerSecond,
                 "TCP lines a client may send per second (bursts of twice that); past it the "
                 "stream is left unread")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--chat-deliveries-per-second", options.chatDeliveriesPerSecond,
                 "Chat records the whole server delivers per second, a line to N clients "
                 "counting N (bursts of twice that)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--chat-lines-per-address", options.chatLinesPerAddress,
                 "Chat lines relayed per second from one address (bursts of twice that)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--max-reports-per-second", options.maxReportsPerSecond,
                 "Position reports a client may send per second (bursts of twice that)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--range-nm", options.rangeNm,
                 "Great-circle distance in nautical miles within which pilots see each other")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // The lower bound allows re-choosing slots as often as every 10 ms.
  app.add_option("--slot-interval", options.slotIntervalSeconds,
                 "Seconds between two choices of each receiver's nearest pilots")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 60.0));
  // NonNegativeNumber, unlike PositiveNumber, lets 0 through, which is the value that turns the
  // statistics lines off.
  app.add_option("--stats-interval", options.statsIntervalSeconds,
                 "Seconds between statistics lines on stdout; 0 for none")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  // This is taken as a plain string with no validator, so splitting PORT from ADDRESS:PORT happens
  // wherever metricsEndpoint is read.
  app.add_option("--metrics", options.metricsEndpoint,
                 "Serve Prometheus metrics over HTTP at /metrics on ADDRESS:PORT, or on PORT of "
                 "127.0.0.1 when only a port is given");
  app.add_option("--cluster", options.clusterUrls,
                 "NATS servers (nats://HOST:PORT, comma-separated) through which this relay "
                 "shares its pilots with the other relays of a cluster")
      ->delimiter(',');
  app.add_option("--cluster-key", options.clusterKeyFile,
                 "File holding the key every relay of the cluster seals its NATS messages with "
                 "(at least 32 bytes, readable by its owner only); required with --cluster");
  app.add_option("--relay-name", options.relayName,
                 "This relay's name in the cluster: letters, digits, '-' and '_' (default: the "
                 "host name and the port, HOST-PORT)")
      ->check([](const std::string& name) {
        // A CLI11 validator returns an empty string to accept the value; any other string rejects
        // it and becomes the error message.
        return validRelayName(name) ? std::string()
                                    : "a relay name is 1 to 32 letters, digits, '-' or '_'";
      });
}

}  // namespace skyweave::server
