// What the relay tells the cluster it belongs to, and asks of it. The relay calls these on its
// own thread for its local pilots only; the cluster answers from what it heard of the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "wire/sample_fields.h"

namespace skyweave::server {

struct Pilot;

class ClusterHooks {
 public:
  virtual ~ClusterHooks() = default;
  // The pilot logged in, or its callsign, crew, seat, aircraft or observer flag changed.
  virtual void identityChanged(const Pilot& pilot) = 0;
  // The pilot's session ended.
  virtual void pilotLeft(const Pilot& pilot) = 0;
  // The pilot's report was relayable: values are its forty forwarded values.
  // values: the forty forwarded values; sample: the report's sample fields as this relay has them.
  virtual void positionRelayed(const Pilot& pilot, std::string_view values,
                               const SampleFields& sample) = 0;
  // A chat record's text ("callsign: line") that this relay's clients were given.
  virtual void chatRelayed(std::string_view text) = 0;
  // Why a login of clientId, or of user when not empty, must be refused because another relay
  // holds it ("client number 417 is in use on relay east"); nothing when none does.
  virtual std::optional<std::string> heldElsewhere(int clientId, std::string_view user) const = 0;
  // The pilots logged in on the other relays, whom every chat line reaches as well.
  virtual std::size_t remotePilotCount() const = 0;
};

}  // namespace skyweave::server
