// skyweave-weather-join PID -- COMMAND [ARGUMENT...]: runs a command inside the network namespace
// that process PID is in (a weather host's holder; see Network::runIn).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Opens /proc/PID/ns/net and enters it with setns, then replaces itself with the command through
// execvp, so the command runs in that namespace. Exit code 2 means bad usage and 1 means the
// namespace could not be opened or entered.
int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: skyweave-weather-join PID -- COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const std::string pid = argv[1];
  // Digits only, so the argument cannot steer the path to any other /proc entry.
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, "skyweave-weather-join: \"%s\" is not a process id\n", argv[1]);
    return 2;
  }
  const std::string path = "/proc/" + pid + "/ns/net";
  const int space = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (space < 0) {
    std::fprintf(stderr, "skyweave-weather-join: cannot open %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (setns(space, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "skyweave-weather-join: cannot enter %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // The namespace stays entered after its descriptor is closed.
  close(space);
  execvp(argv[3], argv + 3);
  std::fprintf(stderr, "skyweave-weather-join: cannot run %s: %s\n", argv[3], std::strerror(errno));
  // Reached only when execvp fails; 127 matches the shell's code for a command that cannot be run.
  return 127;
}
