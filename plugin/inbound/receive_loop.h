// The receive loop: drains both sockets every 0.03 s and hands each record to its handler.
#pragma once

#include <string_view>

namespace skyweave {

// Flight loop: one receive pass (up to 90 UDP reads, then up to 100 TCP reads with framing
// after each, each stage ending at the first read that finds nothing). Always returns 0.03.
float receiveTraffic(float sinceLastCall, float sinceLastFlightLoop, int counter, void* refcon);

// The UDP stage of a pass: up to 90 reads, ending at the first that finds nothing, each datagram
// applied as its record says. The frame's pass calls it too while aircraft are placed each frame,
// so that a datagram's arrival is known to a frame.
void readDatagrams();

// Drops the TCP text not yet framed into records: a session's unfinished line must never join
// the next session's records.
void discardUnframedText();

// Number of bytes looked at in one read.
inline constexpr int kReadBufferSize = 1400;

}  // namespace skyweave
