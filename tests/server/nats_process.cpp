/*
 * Runs a nats-server of the test's own as a child process. The constructor spawns it with port -1,
 * so the server picks a free port and writes it to a ports file in the object's temporary folder.
 * spawn polls that folder until a file names a port that accepts connections. stop sends SIGTERM
 * and reaps the child; restart stops it and spawns again on the remembered port_.
 */
#include "nats_process.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

// The process environment, passed unchanged to the spawned server.
extern char** environ;

namespace skyweave::server::testing {

namespace {

using Clock = std::chrono::steady_clock;

// True once something accepts connections on the loopback port.
bool accepting(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A successful connect means a listener is up. The probe is closed either way, so it holds no
  // connection to the server.
  const bool connected =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

}  // namespace

NatsProcess::NatsProcess() { spawn(-1); }

NatsProcess::~NatsProcess() { stop(); }

// With port -1 the server picks a free one and names it in its ports file.
void NatsProcess::spawn(int port) {
  const std::filesystem::path portsFolder = folder_ / "ports";
  // The folder is emptied before each start so the poll below reads only what this process writes.
  std::filesystem::remove_all(portsFolder);
  std::filesystem::create_directories(portsFolder);
  std::vector<std::string> arguments = {NATS_SERVER_PATH,
                                        "--addr",
                                        "127.0.0.1",
                                        "--port",
                                        std::to_string(port),
                                        "--log",
                                        (folder_ / "nats.log").string(),
                                        "--ports_file_dir",
                                        portsFolder.string()};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // posix_spawn takes argv[0] as a path and does no PATH search. On failure pid_ is reset so a
  // later stop does nothing.
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start ") + NATS_SERVER_PATH);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // Every file in the folder is read on each pass; a file without the loopback URL yet is
    // skipped until the next pass.
    for (const auto& entry : std::filesystem::directory_iterator(portsFolder)) {
      std::ifstream file(entry.path());
      std::stringstream text;
      text << file.rdbuf();
      // {"nats":["nats://127.0.0.1:PORT"],...}
      const std::string ports = text.str();
      const std::size_t at = ports.find("nats://127.0.0.1:");
      if (at == std::string::npos) continue;
      port_ = std::stoi(ports.substr(at + 17));
      // The file can appear before the listener accepts, so spawn returns only once a connect
      // succeeds.
      if (accepting(port_)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A throwing constructor runs no destructor, so the child is ended here before the throw.
  stop();
  throw std::runtime_error("nats-server did not name its port");
}

void NatsProcess::stop() {
  // pid_ is -1 after a stop or a failed spawn, so calling stop again, including from the
  // destructor, does nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void NatsProcess::restart() {
  stop();
  // Passing the port the first start was given makes the new server listen on the same port, so
  // clients holding url() can reconnect.
  spawn(port_);
}

}  // namespace skyweave::server::testing
