// The relay's Prometheus endpoint, scraped while clients misbehave: each counter moves with what
// caused it, and the endpoint serves nothing but its one page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <thread>

#include "server_process.h"
#include "support/temporary_folder.h"
#include "test_pilot.h"
#include "wire/client_messages.h"

namespace skyweave::server::testing {
namespace {

// The whole reply (head and body) to one GET; empty when the server does not answer.
std::string httpGet(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t got;
      while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, got);
    }
  }
  close(fd);
  return reply;
}

// The value of one sample ("name{labels}" as written) in a scrape; nothing when absent.
std::optional<double> sample(const std::string& scrape, const std::string& series) {
  const std::string start = "\n" + series + " ";
  const std::size_t at = scrape.find(start);
  if (at == std::string::npos) return std::nullopt;
  return std::stod(scrape.substr(at + start.size()));
}

class Scraper {
 public:
  explicit Scraper(ServerProcess& server) {
    EXPECT_TRUE(server.waitForLog("metrics on http://127.0.0.1:"));
    std::smatch match;
    const std::string& log = server.log();
    if (std::regex_search(log, match, std::regex("metrics on http://127\\.0\\.0\\.1:(\\d+)/"))) {
      port_ = std::stoi(match[1]);
    }
  }
  int port() const { return port_; }

  // Scrapes until the series reaches atLeast, for at most ten seconds; the last value seen.
  double waitFor(const std::string& series, double atLeast) {
    double value = -1;
    for (int attempt = 0; attempt < 200; ++attempt) {
      value = sample(httpGet(port_, "/metrics"), series).value_or(-1);
      if (value >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return value;
  }

 private:
  int port_ = 0;
};

TEST(MetricsLive, CountersMoveWithWhatClientsDo) {
  skyweave::testing::TemporaryFolder folder;
  const std::string accounts = folder.write("accounts", "ann:wings\n", 0600).string();
  ServerProcess server({"--metrics", "0", "--accounts", accounts, "--slot-interval", "0.05",
                        "--chat-lines-per-address", "1"});
  Scraper scraper(server);
  ASSERT_NE(scraper.port(), 0) << server.log();

  const std::string before = httpGet(scraper.port(), "/metrics");
  ASSERT_NE(before.find("200 OK"), std::string::npos) << before;
  for (const char* series : {"skyweave_refused_total{reason=\"bad-login\"}",
                             "skyweave_dropped_total{reason=\"malformed\"}",
                             "skyweave_dropped_total{reason=\"chat-capped\"}", "skyweave_pilots"}) {
    EXPECT_EQ(sample(before, series), 0.0) << series << "\n" << before;
  }

  TestPilot intruder(server.port(), 301);
  intruder.login("ann", "flaps");
  EXPECT_TRUE(intruder.waitForClose());
  EXPECT_EQ(scraper.waitFor("skyweave_refused_total{reason=\"bad-login\"}", 1), 1);

  TestPilot ann(server.port(), 302);
  ann.login("ann", "wings");
  ASSERT_TRUE(server.waitForLog("login client 302"));
  EXPECT_EQ(scraper.waitFor("skyweave_pilots", 1), 1);
  ann.sendDatagram("302|LOC|not a position");
  EXPECT_EQ(scraper.waitFor("skyweave_dropped_total{reason=\"malformed\"}", 1), 1);
  EXPECT_GE(scraper.waitFor("skyweave_report_latency_seconds_count", 1), 1);

  // Bursts of two lines: five in one write leave at least three over the budget.
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += buildChatMessage(302, "line " + std::to_string(i));
  ann.sendLine(lines);
  EXPECT_GE(scraper.waitFor("skyweave_dropped_total{reason=\"chat-capped\"}", 3), 3);

  const std::string after = httpGet(scraper.port(), "/metrics");
  EXPECT_GT(sample(after, "skyweave_tick_seconds_count").value_or(0), 0) << after;
  EXPECT_EQ(sample(after, "skyweave_refused_total{reason=\"bad-login\"}"), 1.0);
  // A relay alone has no cluster figures.
  EXPECT_EQ(after.find("skyweave_cluster_"), std::string::npos);

  EXPECT_NE(httpGet(scraper.port(), "/").find("404"), std::string::npos);
  EXPECT_TRUE(server.running()) << server.log();
}

// An operator who asked for metrics must not get a relay without them.
TEST(MetricsLive, AnEndpointThatCannotBeServedStopsTheServer) {
  ServerProcess holder({"--metrics", "0"});
  Scraper taken(holder);
  ASSERT_NE(taken.port(), 0);
  const std::string command = std::string(SKYWEAVE_SERVER_PATH) +
                              " --listen 127.0.0.1 --port 0 --metrics " +
                              std::to_string(taken.port()) + " 2>&1";
  FILE* output = popen(command.c_str(), "r");
  ASSERT_NE(output, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, output)) said += buffer;
  const int status = pclose(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
  EXPECT_NE(said.find("cannot serve metrics on 127.0.0.1:" + std::to_string(taken.port())),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace skyweave::server::testing
