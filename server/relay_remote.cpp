// The pilots of the other relays of a cluster. Each is a Pilot like a local one, so that slot
// choice, crews and observers treat it the same; it has no connection here, never receives,
// and leaves when the cluster says so.
#include "aircraft_path.h"
#include "log_text.h"
#include "relay.h"
#include "wire/sample_fields.h"
#include "wire/server_records.h"

namespace skyweave::server {

PilotKey Relay::addRemotePilot(std::string_view relay, int clientId, Clock::time_point now) {
  const PilotKey key = ++lastRemoteKey_;
  auto pilot = std::make_unique<Pilot>(key, asio::ip::address(), "relay " + std::string(relay), now,
                                       options_.maxLinesPerSecond, options_.maxReportsPerSecond);
  pilot->remote = true;
  pilot->loggedIn = true;
  pilot->clientId = clientId;
  remotePilots_.emplace(key, std::move(pilot));
  return key;
}

// Applied as a client's own identity lines would be: receivers that show the pilot get what
// changed, and a pilot that may no longer be shown leaves their slots.
void Relay::setRemoteIdentity(PilotKey key, const ClusterIdentity& identity) {
  Pilot* pilot = find(key);
  if (!pilot || !pilot->remote) return;
  const bool wasRelayable = pilot->relayable();
  pilot->seat = identity.seat;
  pilot->observer = identity.observer;
  if (identity.model) {
    updateIdentity(*pilot, pilot->model, relayableAircraftPath(*identity.model), kModelRecord);
  }
  if (identity.callsign) {
    updateIdentity(*pilot, pilot->callsign, *identity.callsign, kCallsignRecord);
  }
  if (identity.crew) updateIdentity(*pilot, pilot->crew, *identity.crew, kCrewRecord);
  if (wasRelayable && !pilot->relayable()) withdraw(*pilot);
}

std::optional<LatLon> Relay::remotePosition(PilotKey key, std::string_view values,
                                            Clock::time_point now) {
  Pilot* pilot = find(key);
  if (!pilot || !pilot->remote) return std::nullopt;
  const CheckedPosition checked = checkPosition(values);
  if (!reportRelayable(*pilot, checked, values, now)) return std::nullopt;
  ReportArrival arrival;
  if (const auto after = textAfterFortiethBar(values)) arrival.carried = parseSampleFields(*after);
  handleReport(*pilot, checked, arrival, false, now);
  return LatLon{checked.latitudeDeg, checked.longitudeDeg};
}

void Relay::remotePositionLost(PilotKey key) {
  Pilot* pilot = find(key);
  if (!pilot || !pilot->remote || !pilot->hasPosition) return;
  withdraw(*pilot);
  pilot->hasPosition = false;
}

void Relay::removeRemotePilot(PilotKey key) {
  Pilot* pilot = find(key);
  if (!pilot || !pilot->remote) return;
  withdraw(*pilot);
  remotePilots_.erase(key);
}

bool Relay::remoteChat(std::string_view text, Clock::time_point now) {
  const double deliveries =
      static_cast<double>(byClientId_.size() + (cluster_ ? cluster_->remotePilotCount() : 0));
  if (!chatDeliveries_.charge(now, deliveries)) {
    ++counters_.chatCapped;
    return false;
  }
  std::string record;
  appendServerRecord(record, 0, kChatRecord, text);
  for (const auto& [clientId, pilot] : byClientId_) output_.sendText(pilot->id, record);
  return true;
}

}  // namespace skyweave::server
