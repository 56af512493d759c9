/*
 * Hands everything the NATS client's threads report over to the event loop. onMessage and the
 * connection callbacks copy into waiting_ or events_ under mutex_ and call postDelivery, which
 * queues at most one deliver() on io_ however many arrivals follow, so a burst reaches the
 * handlers as one batch. up_ is written only by deliver(), so publish() and up() follow the
 * connection as the event loop last heard it.
 */
#include "nats_link.h"

#include <asio/post.hpp>

namespace skyweave::server {

namespace {

// Joins the status's own text with the last error detail the library recorded, adding ": detail"
// only when that detail is non-empty.
std::string statusText(natsStatus status) {
  std::string text = natsStatus_GetText(status);
  natsStatus last = NATS_OK;
  const char* detail = nats_GetLastError(&last);
  if (detail && *detail) text += std::string(": ") + detail;
  return text;
}

}  // namespace

NatsLink::NatsLink(asio::io_context& io, Handlers handlers)
    : io_(io), handlers_(std::move(handlers)) {}

// No callback runs once the library's threads are joined; the event loop has stopped by then,
// so nothing it was handed runs either.
NatsLink::~NatsLink() {
  for (auto& [subject, subscription] : subscriptions_) natsSubscription_Destroy(subscription);
  if (connection_) {
    natsConnection_Close(connection_);
    natsConnection_Destroy(connection_);
  }
  natsOptions_Destroy(options_);
  nats_CloseAndWait(0);
}

std::string NatsLink::start(const std::vector<std::string>& urls, const std::string& name) {
  std::vector<const char*> servers;
  for (const std::string& url : urls) servers.push_back(url.c_str());
  natsStatus status = natsOptions_Create(&options_);
  // Keeps the first failure: once status is not NATS_OK, later results are ignored, so the
  // returned text names the first option refused.
  auto set = [&status](natsStatus result) {
    if (status == NATS_OK) status = result;
  };
  set(natsOptions_SetServers(options_, servers.data(), static_cast<int>(servers.size())));
  set(natsOptions_SetName(options_, name.c_str()));
  // A relay hears its own pilots directly.
  set(natsOptions_SetNoEcho(options_, true));
  set(natsOptions_SetMaxReconnect(options_, -1));
  set(natsOptions_SetReconnectWait(options_, kReconnectWaitMs));
  set(natsOptions_SetPingInterval(options_, kPingIntervalMs));
  set(natsOptions_SetMaxPingsOut(options_, kMaxPingsOut));
  // One delivery thread for all subscriptions, however many cells they are.
  set(natsOptions_UseGlobalMessageDelivery(options_, true));
  set(natsOptions_SetDisconnectedCB(options_, onDisconnected, this));
  set(natsOptions_SetReconnectedCB(options_, onConnected, this));
  set(natsOptions_SetClosedCB(options_, onDisconnected, this));
  set(natsOptions_SetRetryOnFailedConnect(options_, true, onConnected, this));
  if (status != NATS_OK) return statusText(status);
  // With retry on a failed connect, NATS_NOT_YET_CONNECTED means the client keeps trying in the
  // background and calls onConnected when it gets through; the down event posted then reaches no
  // handler, since up_ starts false and deliver() skips events matching it.
  status = natsConnection_Connect(&connection_, options_);
  if (status == NATS_OK) {
    connectionChanged(connection_, true);
  } else if (status == NATS_NOT_YET_CONNECTED) {
    connectionChanged(connection_, false);
  } else {
    return statusText(status);
  }
  return {};
}

bool NatsLink::publish(std::string_view subject, std::string_view payload) {
  if (!up_) return false;
  // The subject is copied to get the terminating NUL the C call needs, which a string_view need
  // not have.
  const std::string subjectText(subject);
  return natsConnection_Publish(connection_, subjectText.c_str(), payload.data(),
                                static_cast<int>(payload.size())) == NATS_OK;
}

void NatsLink::subscribe(const std::string& subject) {
  // A subject already held is a no-op, and a failed subscribe is not recorded, so calling
  // subscribe again retries it.
  if (subscriptions_.contains(subject)) return;
  natsSubscription* subscription = nullptr;
  if (natsConnection_Subscribe(&subscription, connection_, subject.c_str(), onMessage, this) ==
      NATS_OK) {
    natsSubscription_SetPendingLimits(subscription, static_cast<int>(kMaxWaitingMessages),
                                      static_cast<int>(kMaxWaitingBytes));
    subscriptions_.emplace(subject, subscription);
  }
}

void NatsLink::unsubscribe(const std::string& subject) {
  const auto found = subscriptions_.find(subject);
  if (found == subscriptions_.end()) return;
  int64_t dropped = 0;
  // The subscription's drops are folded into dropped_ before it is destroyed, so droppedMessages()
  // keeps counting them.
  if (natsSubscription_GetDropped(found->second, &dropped) == NATS_OK) dropped_ += dropped;
  natsSubscription_Destroy(found->second);
  subscriptions_.erase(found);
}

std::uint64_t NatsLink::droppedMessages() const {
  std::uint64_t total = dropped_;
  for (const auto& [subject, subscription] : subscriptions_) {
    int64_t dropped = 0;
    if (natsSubscription_GetDropped(subscription, &dropped) == NATS_OK) total += dropped;
  }
  return total;
}

void NatsLink::onMessage(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
  auto* link = static_cast<NatsLink*>(closure);
  // The message is copied and destroyed before the lock is taken, so it is freed on every path,
  // the dropped one included.
  NatsMessage copy{natsMsg_GetSubject(message),
                   std::string(natsMsg_GetData(message),
                               static_cast<std::size_t>(natsMsg_GetDataLength(message)))};
  natsMsg_Destroy(message);
  const std::lock_guard lock(link->mutex_);
  // Both limits count subject plus payload: a 10-byte subject with a 200-byte payload uses 210 of
  // kMaxWaitingBytes.
  const std::size_t bytes = copy.subject.size() + copy.payload.size();
  if (link->waiting_.size() >= kMaxWaitingMessages ||
      link->waitingBytes_ + bytes > kMaxWaitingBytes) {
    ++link->dropped_;
    return;
  }
  link->waitingBytes_ += bytes;
  link->waiting_.push_back(std::move(copy));
  link->postDelivery();
}

void NatsLink::onConnected(natsConnection* connection, void* closure) {
  static_cast<NatsLink*>(closure)->connectionChanged(connection, true);
}

void NatsLink::onDisconnected(natsConnection* connection, void* closure) {
  static_cast<NatsLink*>(closure)->connectionChanged(connection, false);
}

void NatsLink::connectionChanged(natsConnection* connection, bool up) {
  char url[256] = "";
  if (up) natsConnection_GetConnectedUrl(connection, url, sizeof url);
  const std::lock_guard lock(mutex_);
  events_.push_back({up, url});
  postDelivery();
}

// Called with mutex_ held.
void NatsLink::postDelivery() {
  // Because mutex_ is held, setting the flag and posting happen as one step against deliver()
  // clearing it, so no arrival is left without a queued deliver().
  if (deliveryPosted_) return;
  deliveryPosted_ = true;
  asio::post(io_, [this] { deliver(); });
}

void NatsLink::deliver() {
  std::vector<NatsMessage> batch;
  std::vector<ConnectionEvent> events;
  {
    const std::lock_guard lock(mutex_);
    // Taking the queues under the lock and running the handlers outside it lets NATS threads keep
    // queueing while the handlers run.
    batch.swap(waiting_);
    waitingBytes_ = 0;
    events.swap(events_);
    deliveryPosted_ = false;
  }
  for (const ConnectionEvent& event : events) {
    // Repeats are skipped: a disconnect followed by a close, both false, reaches the handler once.
    if (event.up == up_) continue;
    up_ = event.up;
    handlers_.connection(event.up, event.url);
  }
  if (!batch.empty()) handlers_.messages(batch);
}

}  // namespace skyweave::server
