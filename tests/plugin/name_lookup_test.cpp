// The server's name looked up through a name server on loopback that answers, denies the name,
// or never answers: the opening gets an address, a "not found", or gives up at its deadline.
#include <gtest/gtest.h>

#include "fake_name_server.h"
#include "link/server_address.h"
#include "link/sockets.h"

namespace skyweave {
namespace {

using testing::FakeNameServer;

TEST(ServerAddress, NamesAreLookedUpThroughTheNameServerAndNeverPastTheDeadline) {
  struct Case {
    std::string setting;
    FakeNameServer::Behaviour nameServer;
    NameLookup expected;
    bool asksNameServer;
  };
  const Case cases[] = {
      {"pilots.skyweave.test:4242", FakeNameServer::Behaviour::Answer, NameLookup::Found, true},
      {"pilots.skyweave.test:4242", FakeNameServer::Behaviour::NoSuchName, NameLookup::NotFound,
       true},
      // c-ares on its own would go on asking for seconds after the deadline and then report a
      // failure; the lookup stops at the deadline instead.
      {"pilots.skyweave.test:4242", FakeNameServer::Behaviour::Silent, NameLookup::TimedOut, true},
      {"127.0.0.9:4242", FakeNameServer::Behaviour::Silent, NameLookup::Found, false},
      {"pilots.skyweave.test:0", FakeNameServer::Behaviour::Answer, NameLookup::NotFound, false},
  };
  ASSERT_TRUE(startSockets());  // as XPluginStart does
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting + " " + std::to_string(static_cast<int>(c.nameServer)));
    FakeNameServer nameServer(c.nameServer, "127.0.0.9");
    sockaddr_in address{};
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    EXPECT_EQ(resolveServerAddress(c.setting, deadline, address, nameServer.serverList()),
              c.expected);
    EXPECT_EQ(nameServer.queries() > 0, c.asksNameServer);
    if (c.expected == NameLookup::Found) {
      char text[INET_ADDRSTRLEN];
      EXPECT_STREQ(inet_ntop(AF_INET, &address.sin_addr, text, sizeof text), "127.0.0.9");
      EXPECT_EQ(ntohs(address.sin_port), 4242);
    }
  }
  stopSockets();
}

}  // namespace
}  // namespace skyweave
