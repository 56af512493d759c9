// The relay as the operator's package installs it: the program extracted from the .deb serves a
// login.
#include <gtest/gtest.h>

#include "server_process.h"
#include "test_pilot.h"
#include "wire/client_messages.h"
#include "wire/server_records.h"

namespace skyweave::server::testing {
namespace {

TEST(ServerPackage, TheRelayFromTheDebAnswersALogin) {
  ServerProcess server;
  TestPilot pilot(server.port(), 417);
  pilot.login("ann", "wings");
  EXPECT_TRUE(server.waitForLog("login client 417 user \"ann\"")) << server.log();
  pilot.sendLine(buildChatMessage(417, "from the package"));
  EXPECT_TRUE(pilot.waitFor([&] {
    for (const ReceivedRecord& record : pilot.records) {
      if (record.type == kChatRecord && record.payload.ends_with(": from the package")) return true;
    }
    return false;
  })) << server.log();
}

}  // namespace
}  // namespace skyweave::server::testing
