// The relay's connection to NATS. The NATS client connects, reconnects and delivers on threads
// of its own; this class hands every message and every change of the connection to the event
// loop (asio::post), in batches, so that nothing else ever runs on those threads. While NATS is
// away, publishing drops the messages (a position is stale by the time NATS returns) and the
// client keeps trying to reconnect, for ever; subscriptions come back with the connection.
#pragma once

#include <nats/nats.h>

#include <asio/io_context.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skyweave::server {

struct NatsMessage {
  std::string subject;
  std::string payload;
};

class NatsLink {
 public:
  // Messages waiting for the event loop past this many are dropped (and counted): an event loop
  // that stalls must not make the process grow without bound.
  static constexpr std::size_t kMaxWaitingMessages = 100000;
  // And past this many bytes of subjects and payloads: a flood of large messages must not
  // either. The NATS client's own queue per subscription is capped alike.
  static constexpr std::size_t kMaxWaitingBytes = 64 * 1024 * 1024;
  static constexpr int kReconnectWaitMs = 500;
  static constexpr int kPingIntervalMs = 2000;
  static constexpr int kMaxPingsOut = 2;

  struct Handlers {
    // A batch of messages, in order of arrival, on the event loop.
    std::function<void(std::vector<NatsMessage>& batch)> messages;
    // The connection came (true, with the server's URL) or went (false), on the event loop.
    std::function<void(bool up, const std::string& url)> connection;
  };

  NatsLink(asio::io_context& io, Handlers handlers);
  ~NatsLink();
  NatsLink(const NatsLink&) = delete;
  NatsLink& operator=(const NatsLink&) = delete;

  // Starts connecting to the first of urls that answers ("nats://host:port"), in the background
  // when none does now. name is given to the NATS server for its monitoring. Returns an error
  // text when the urls or options are refused outright, else empty.
  std::string start(const std::vector<std::string>& urls, const std::string& name);

  bool up() const { return up_; }
  // Publishes at most once; false (and nothing sent) while NATS is away.
  bool publish(std::string_view subject, std::string_view payload);
  void subscribe(const std::string& subject);
  void unsubscribe(const std::string& subject);

  // Messages lost before the event loop saw them: the NATS client's slow-consumer drops and
  // those past kMaxWaitingMessages or kMaxWaitingBytes.
  std::uint64_t droppedMessages() const;

 private:
  static void onMessage(natsConnection*, natsSubscription*, natsMsg* message, void* closure);
  static void onConnected(natsConnection* connection, void* closure);
  static void onDisconnected(natsConnection* connection, void* closure);
  void connectionChanged(natsConnection* connection, bool up);
  void postDelivery();
  void deliver();

  asio::io_context& io_;
  Handlers handlers_;
  natsOptions* options_ = nullptr;
  natsConnection* connection_ = nullptr;
  std::unordered_map<std::string, natsSubscription*> subscriptions_;
  bool up_ = false;  // as the event loop last heard

  // Filled on NATS threads, emptied on the event loop.
  std::mutex mutex_;
  std::vector<NatsMessage> waiting_;
  std::size_t waitingBytes_ = 0;
  struct ConnectionEvent {
    bool up;
    std::string url;
  };
  std::vector<ConnectionEvent> events_;
  bool deliveryPosted_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace skyweave::server
