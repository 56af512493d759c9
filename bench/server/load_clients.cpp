#include "load_clients.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "support/socket_address.h"
#include "wire/client_messages.h"
#include "wire/login_digest.h"
#include "wire/number_format.h"
#include "wire/sample_fields.h"
#include "wire/server_records.h"

namespace skyweave::bench {

std::string loopbackAddressOf(int block, int n) {
  return "127." + std::to_string(block) + "." + std::to_string(n / 250) + "." +
         std::to_string(1 + n % 250);
}

long long nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Client connectClient(int port, const ClientSetup& setup) {
  Client client;
  client.clientId = setup.clientId;
  client.port = port;
  const sockaddr_in local = skyweave::testing::ipv4Address(setup.address, 0);
  const sockaddr_in server = skyweave::testing::loopbackAddress(port);
  client.tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (setup.streamReceiveBytes > 0) {
    setsockopt(client.tcp, SOL_SOCKET, SO_RCVBUF, &setup.streamReceiveBytes,
               sizeof setup.streamReceiveBytes);
  }
  if (bind(client.tcp, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(client.tcp, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    const std::string why = std::to_string(errno);
    close(client.tcp);
    throw std::runtime_error("connect from " + setup.address + " failed (errno " + why + ")");
  }
  client.udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (setup.datagramReceiveBytes > 0) {
    setsockopt(client.udp, SOL_SOCKET, SO_RCVBUFFORCE, &setup.datagramReceiveBytes,
               sizeof setup.datagramReceiveBytes);
  }
  bind(client.udp, reinterpret_cast<const sockaddr*>(&local), sizeof local);
  std::string lines = buildLoginMessage(setup.clientId, setup.user,
                                        loginDigest(setup.clientId, setup.user, setup.password));
  if (setup.identify) {
    lines += buildPlaneMessage(setup.clientId, "C:\\Sim\\Aircraft\\Test\\t.acf") +
             buildCallsignMessage(setup.clientId, "P" + std::to_string(setup.clientId), 0) +
             buildCrewMessage(setup.clientId, 0, "", 0);
  }
  send(client.tcp, lines.data(), lines.size(), MSG_NOSIGNAL);
  fcntl(client.tcp, F_SETFL, fcntl(client.tcp, F_GETFL) | O_NONBLOCK);
  return client;
}

void closeClient(Client& client) {
  if (client.tcp >= 0) close(client.tcp);
  if (client.udp >= 0) close(client.udp);
  client.tcp = client.udp = -1;
}

void reportOnce(int port, const std::vector<Client>& clients) {
  const sockaddr_in server = skyweave::testing::loopbackAddress(port);
  for (const Client& client : clients) {
    const std::string report = reportOf(client, 0);
    sendto(client.udp, report.data(), report.size(), 0, reinterpret_cast<const sockaddr*>(&server),
           sizeof server);
  }
}

std::string reportOf(const Client& client, long long sentMicros) {
  std::string message;
  appendInt(message, "", client.clientId);
  message += kPositionKeyword;
  const float values[] = {10.5f,   200.25f, -31.0f, client.latitude, client.longitude,
                          1524.5f, 2.5f,    -1.25f, 271.5f};
  for (const float value : values) appendFloat(message, "|", value);
  for (int field = 10; field <= 27; ++field) appendFloat(message, "|", 0.5f);
  for (int field = 28; field <= 32; ++field) appendInt(message, "|", 1);
  for (int field = 33; field <= 39; ++field) appendFloat(message, "|", 0.75f);
  message += "|" + std::to_string(sentMicros);
  appendFloat(message, "|", 123456.0f);
  appendFloat(message, "|", 123457.0f);
  return message;
}

long long sentMicrosOf(std::string_view record) {
  // "N|l|f1|...|f40|" and perhaps the relay's sample fields: f40 is the text before the fortieth
  // bar of the values.
  const std::optional<DatagramHead> head = parseDatagramHead(record);
  if (!head) return -1;
  const std::optional<std::string_view> after = textAfterFortiethBar(head->rest);
  if (!after) return -1;
  std::string_view values = head->rest.substr(0, head->rest.size() - after->size() - 1);
  values.remove_prefix(values.rfind('|') + 1);  // npos + 1 == 0 keeps a lone field
  return std::atoll(std::string(values).c_str());
}

bool drainStream(int tcp) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(tcp, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace skyweave::bench
