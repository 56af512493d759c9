// Aircraft placed for the instant of the frame that shows them. While the server sends sample
// fields with its position records (and motionSmoothing is on), a slot's positions feed its
// motion track instead of being written as they arrive, and one pass before each frame's drawing
// writes every such slot - a crew member's own aircraft in slot 0 too - where the track puts it
// at that instant, converted to the local frame afresh (a shift of the local origin never shows).
// Without sample fields a slot has no track and is written as its datagrams arrive.
#pragma once

#include "wire/sample_fields.h"

namespace skyweave {

// True when a datagram with these fields is older than, or the same as, the newest the slot's
// track holds: it must change nothing.
bool motionSampleIsLate(int slot, const SampleFields& fields);
// The slot was just filled from a position record with these fields, read at arrivalSeconds
// (monotonicSeconds): its place and attitude become a sample of the slot's motion, sampled the
// record's age before.
void takeMotionSample(int slot, const SampleFields& fields, double arrivalSeconds);
// The slot's positions come without sample fields, or it was emptied: it has no track.
void forgetMotion(int slot);
void forgetAllMotion();
// Some slot has a track: the frame's pass has work.
bool placingAircraftEachFrame();
// Writes every slot with a track for the instant nowSeconds (monotonicSeconds).
void placeAircraftForFrame(double nowSeconds);

}  // namespace skyweave
