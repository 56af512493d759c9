// What an operator can set on the command line. Every limit has a named default here and an
// option that overrides it; hitting a limit is logged with the client's address.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace skyweave::server {

inline constexpr const char* kDefaultListenAddress = "0.0.0.0";
inline constexpr int kDefaultPort = 49556;

// Sessions.
inline constexpr double kDefaultLoginTimeoutSeconds = 10.0;  // from accept to a login line
// Nothing on TCP or UDP this long ends a session. A simulator loading scenery or an aircraft runs
// no callbacks for minutes, and its plug-in does not log in again by itself; a dead link is
// found sooner by TCP keep-alive.
inline constexpr double kDefaultSilenceTimeoutSeconds = 600.0;
inline constexpr std::size_t kDefaultMaxLineBytes = 2048;  // one TCP line, line feed excluded
// Unsent TCP text per client. A full table's identity records take a few kilobytes; the system's
// send buffer holds as much again as this before any of it waits here.
inline constexpr std::size_t kDefaultMaxOutputBytes = 64 * 1024;
inline constexpr int kDefaultMaxSessions = 4000;
inline constexpr int kDefaultMaxSessionsPerAddress = 16;
inline constexpr double kDefaultMaxLinesPerSecond = 20.0;  // TCP lines per client
// Chat: records delivered per second by the whole server (a line to N clients is N), and lines
// per second from one address.
inline constexpr double kDefaultChatDeliveriesPerSecond = 20000.0;
inline constexpr double kDefaultChatLinesPerAddress = 2.0;
// Positions.
inline constexpr double kDefaultMaxReportsPerSecond = 50.0;  // UDP reports per client
inline constexpr double kDefaultRangeNm = 100.0;
inline constexpr double kDefaultSlotIntervalSeconds = 1.0;  // how often slots are re-chosen
// Operators.
inline constexpr double kDefaultStatsIntervalSeconds = 0.0;  // 0: no statistics lines

struct ServerOptions {
  std::string listenAddress = kDefaultListenAddress;
  int port = kDefaultPort;
  std::string accountsFile;  // empty: open server
  double loginTimeoutSeconds = kDefaultLoginTimeoutSeconds;
  double silenceTimeoutSeconds = kDefaultSilenceTimeoutSeconds;
  std::size_t maxLineBytes = kDefaultMaxLineBytes;
  std::size_t maxOutputBytes = kDefaultMaxOutputBytes;
  int maxSessions = kDefaultMaxSessions;
  int maxSessionsPerAddress = kDefaultMaxSessionsPerAddress;
  double maxLinesPerSecond = kDefaultMaxLinesPerSecond;
  double chatDeliveriesPerSecond = kDefaultChatDeliveriesPerSecond;
  double chatLinesPerAddress = kDefaultChatLinesPerAddress;
  double maxReportsPerSecond = kDefaultMaxReportsPerSecond;
  double rangeNm = kDefaultRangeNm;
  double slotIntervalSeconds = kDefaultSlotIntervalSeconds;
  double statsIntervalSeconds = kDefaultStatsIntervalSeconds;
  std::string metricsEndpoint;  // PORT or ADDRESS:PORT for Prometheus; empty: none
  // Cluster: NATS servers ("nats://host:port"); none: the relay runs alone.
  std::vector<std::string> clusterUrls;
  std::string clusterKeyFile;  // the key every relay of the cluster seals its messages with
  std::string relayName;       // this relay's name in the cluster; the host name by default
};

// Registers every option of ServerOptions on app, with its default and its valid range.
void addServerOptions(CLI::App& app, ServerOptions& options);

}  // namespace skyweave::server
