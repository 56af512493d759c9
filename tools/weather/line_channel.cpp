/*
 * Turns a stream socket into newline-ended lines. fill appends one read to the buffer, nextLine
 * takes one whole line off its front, and waitLine alternates the two until a deadline. writeLine
 * loops over partial sends until the line and its newline are all out.
 */
#include "line_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace skyweave::weather {
namespace {

// No message between library and router comes near this; a longer line means a broken peer.
constexpr std::size_t lineBoundBytes = 4 << 20;

}  // namespace

bool LineChannel::fill() {
  char chunk[65536];
  ssize_t got;
  do {
    got = read(fd_, chunk, sizeof chunk);
  } while (got < 0 && errno == EINTR);
  // A return of 0 is the end of the stream.
  if (got <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(got));
  // The bound applies to the whole buffer, so many unread lines past 4 MiB fail too, not just one
  // long line.
  return buffer_.size() <= lineBoundBytes;
}

std::optional<std::string> LineChannel::nextLine() {
  const auto end = buffer_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  return line;
}

std::optional<std::string> LineChannel::waitLine(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Lines already buffered are returned before any wait, so one fill can serve several calls.
    if (auto line = nextLine()) return line;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    // An interrupted poll retries with the time left recomputed.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !fill()) return std::nullopt;
  }
}

bool LineChannel::writeLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE.
    const ssize_t wrote = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace skyweave::weather
