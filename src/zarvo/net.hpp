// The host-client wire protocol and the connectors.
//
// Frames: one length byte L (0 to 255), then an L-byte payload made of
// big-endian 32-bit signed integers; integer 0 is the message type. Types up
// to 999 are connection-level and handled by the connectors themselves; types
// from 1000 on belong to the connector's owner (lobby or game control).
//
// Every byte that arrives from a peer is outside input: frames are assembled
// per connection from whatever has arrived, a peer that stalls mid-frame holds
// up nobody, and a peer that closes is reported once and dropped.
#pragma once

#include "zarvo/control/action.hpp"
#include "zarvo/lobby.hpp"

#include <pelmsdl/ext/net.hpp>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zarvo::net {

// The game's TCP port.
inline constexpr std::uint16_t gamePort = 11112;

// A payload: a view of bytes, valid only as long as its owner says.
using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// ---- integer codec --------------------------------------------------------------

// Stores number big-endian into a 4-byte buffer.
void writeBytes(MutableBytes buffer, std::int32_t number);
// Reads a big-endian signed integer from a 4-byte buffer.
std::int32_t readBytes(Bytes buffer);
// The 4 bytes of integer number pos of data.
Bytes numSlice(Bytes data, int pos);
// 0 when message has fewer than 4 bytes, else its first integer.
std::int32_t getMessageType(Bytes message);
// "[0, 0, 3, 234]": the bytes in decimal, as the console shows messages.
std::string formatBytes(Bytes message);

// ---- message records --------------------------------------------------------------
// Each record names its type and lists its fields in declaration order through
// fields(); encodeMessage and decodeMessage are one rule over those lists.

struct NetAssignIdMessage {
    static constexpr std::int32_t messageType = 2;
    std::int32_t id = 0;
    auto fields() { return std::tie(id); }
    auto fields() const { return std::tie(id); }
};

struct LobbyStartMessage {
    static constexpr std::int32_t messageType = 1001;
    auto fields() { return std::tie(); }
    auto fields() const { return std::tie(); }
};

struct LobbyTakeSlotRequest {
    static constexpr std::int32_t messageType = 1002;
    std::int32_t slotIndex = 0;
    auto fields() { return std::tie(slotIndex); }
    auto fields() const { return std::tie(slotIndex); }
};

struct LobbyStateMessage {
    static constexpr std::int32_t messageType = 1003;
    LobbyState lobbyState;
    auto fields() { return std::tie(lobbyState); }
    auto fields() const { return std::tie(lobbyState); }
};

struct ActionMessage {
    static constexpr std::int32_t messageType = 2001;
    std::int32_t playerIndex = 0;
    std::int32_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;

    ActionMessage() = default;
    ActionMessage(int playerIndex, control::Action action)
        : playerIndex(playerIndex), id(action.id), x(action.x), y(action.y) {}

    control::Action action() const { return control::Action{id, x, y}; }
    void setAction(control::Action a) {
        id = a.id;
        x = a.x;
        y = a.y;
    }

    auto fields() { return std::tie(playerIndex, id, x, y); }
    auto fields() const { return std::tie(playerIndex, id, x, y); }
};

// ---- generic codec ----------------------------------------------------------------

namespace detail {

template <class T> struct IsStdArray : std::false_type {};
template <class T, std::size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

// Encoded size in bytes of a field type: 4 per integer after flattening.
template <class T> constexpr std::size_t encodedSize() {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return 4;
    } else if constexpr (IsStdArray<T>::value) {
        return std::tuple_size_v<T> * encodedSize<typename T::value_type>();
    } else {
        using Fields = decltype(std::declval<const T&>().fields());
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::size_t{0} + ... +
                    encodedSize<std::remove_cvref_t<std::tuple_element_t<I, Fields>>>());
        }
        (std::make_index_sequence<std::tuple_size_v<Fields>>{});
    }
}

inline void encodeMessageBytes(std::int32_t value, MutableBytes slice) {
    writeBytes(slice, value);
}
inline void decodeMessageBytes(std::int32_t& value, Bytes slice) {
    value = readBytes(slice);
}

template <class T> void encodeMessageBytes(const T& value, MutableBytes slice);
template <class T> void decodeMessageBytes(T& value, Bytes slice);

template <class T, std::size_t N>
void encodeMessageBytes(const std::array<T, N>& value, MutableBytes slice) {
    constexpr std::size_t element = encodedSize<T>();
    assert(slice.size() == N * element);
    for (std::size_t i = 0; i < N; ++i) {
        encodeMessageBytes(value[i], slice.subspan(i * element, element));
    }
}
template <class T, std::size_t N> void decodeMessageBytes(std::array<T, N>& value, Bytes slice) {
    constexpr std::size_t element = encodedSize<T>();
    assert(slice.size() == N * element);
    for (std::size_t i = 0; i < N; ++i) {
        decodeMessageBytes(value[i], slice.subspan(i * element, element));
    }
}

// A record: its fields in declaration order, each in the slice of exactly its
// encoded size.
template <class T> void encodeMessageBytes(const T& value, MutableBytes slice) {
    assert(slice.size() == encodedSize<T>());
    std::size_t pos = 0;
    std::apply(
        [&](const auto&... field) {
            ((encodeMessageBytes(
                  field, slice.subspan(pos, encodedSize<std::remove_cvref_t<decltype(field)>>())),
              pos += encodedSize<std::remove_cvref_t<decltype(field)>>()),
             ...);
        },
        value.fields());
}
template <class T> void decodeMessageBytes(T& value, Bytes slice) {
    assert(slice.size() == encodedSize<T>());
    std::size_t pos = 0;
    std::apply(
        [&](auto&... field) {
            ((decodeMessageBytes(
                  field, slice.subspan(pos, encodedSize<std::remove_cvref_t<decltype(field)>>())),
              pos += encodedSize<std::remove_cvref_t<decltype(field)>>()),
             ...);
        },
        value.fields());
}

} // namespace detail

// Payload size of record T: the type integer plus its flattened fields.
template <class T> constexpr std::size_t messageSize() {
    return 4 + detail::encodedSize<T>();
}

// The record's payload.
template <class T> std::array<std::uint8_t, messageSize<T>()> encodeMessage(const T& record) {
    std::array<std::uint8_t, messageSize<T>()> out{};
    writeBytes(MutableBytes(out).first(4), T::messageType);
    detail::encodeMessageBytes(record, MutableBytes(out).subspan(4));
    return out;
}
inline std::array<std::uint8_t, 4> encodeMessage() {
    return encodeMessage(LobbyStartMessage{});
}

// True when the payload's type is T's; its length is not looked at.
template <class T> bool isMessageType(Bytes message) {
    return getMessageType(message) == T::messageType;
}

// True when the payload has exactly T's size (and T's type): only such a
// payload may be decoded.
template <class T> bool hasMessageSize(Bytes message) {
    return message.size() == messageSize<T>() && isMessageType<T>(message);
}

// The record read from a payload of T's type and exact size (check with
// hasMessageSize first: anything else is a programming error).
template <class T> T decodeMessage(Bytes message) {
    assert(hasMessageSize<T>(message));
    T record{};
    detail::decodeMessageBytes(record, message.subspan(4));
    return record;
}

// ---- frames -------------------------------------------------------------------------

// Writes one frame: the length byte, then the payload (at most 255 bytes).
void sendMessage(pelmsdl::TCPSocket socket, Bytes message);

// Reads one whole frame, blocking, and returns its payload: a view into this
// thread's 255-byte receive buffer, valid until the next receive on this
// thread. Raises ConnectionClosed when the peer closes before the frame is
// complete.
Bytes receiveMessage(pelmsdl::TCPSocket socket);

// The peer closed the connection (a receive returned no byte).
class ConnectionClosed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Puts frames together from the bytes that arrive on one connection, so that a
// peer that sends part of a frame and then stalls holds up nobody: each
// receive takes only what has arrived, and a payload is handed over once its
// frame is complete. Bytes of later frames stay buffered for later calls.
class FrameAssembler {
  public:
    // Two largest frames: while no whole frame is buffered, at least one whole
    // frame's worth of room is free.
    static constexpr std::size_t capacity = 512;

    // True when the oldest buffered frame is complete.
    bool hasFrame() const;
    // True when bytes of an incomplete frame are buffered.
    bool hasPartialFrame() const { return !hasFrame() && begin != end; }
    // Room for the next receive, at the end of the buffered bytes. Empty while
    // a whole frame is buffered: nothing more is read until it is taken.
    MutableBytes space();
    // n bytes were written to the front of space().
    void received(std::size_t n);
    // Takes the oldest complete frame and returns its payload, or an empty
    // optional when none is complete. The view is valid until the next call of
    // space().
    std::optional<Bytes> next();
    // Forgets everything buffered.
    void clear() { begin = end = 0; }

  private:
    std::array<std::uint8_t, capacity> buffer{};
    std::size_t begin = 0; // first buffered byte
    std::size_t end = 0;   // one past the last buffered byte
};

// ---- connectors ------------------------------------------------------------------------

// Called with each received message of type 1000 or more and the connection
// id of its sender (on a client always the host, 1). The payload is valid only
// during the call. The answer tells the host whether to relay the message to
// the other clients now. A client's connector ignores the answer.
using MessageHandler = std::function<bool(Bytes message, int senderId)>;

class NetworkConnector {
  public:
    virtual ~NetworkConnector() = default;

    // One frame of network work: polls without waiting, hands over complete
    // messages (at most one per connection).
    virtual void looping(const MessageHandler& onMessage) = 0;
    // Sends one message to the other peers (a host to every client, a client
    // to the host).
    virtual void send(Bytes message) = 0;
    int getLocalConnectionId() const { return localConnectionId; }
    // Connection-level messages (type up to 999).
    virtual void handleNetworkingMessage(Bytes message);

  protected:
    int localConnectionId = 0;
};

// The host: accepts clients, greets each with its id, hands their messages to
// its owner and relays what the owner accepts to the other clients.
//
// Outgoing bytes wait in a queue per connection and go out as the socket
// takes them, without waiting, so that a client that stops reading holds up
// nobody; one whose queue grows past maxQueuedBytes is dropped. At most
// maxConnections clients are held; gone ones leave the list at once.
class HostConnector : public NetworkConnector {
  public:
    // Open connections held at most: room for the players and some more. A
    // connection beyond them is closed at once with one line.
    static constexpr int maxConnections = 64;
    // Open connections from one address held at most, so that one machine
    // cannot hold every place; enough for several players on one machine.
    static constexpr int maxConnectionsPerAddress = 8;
    // Bytes waiting for one connection beyond which it counts as lost.
    static constexpr std::size_t maxQueuedBytes = 256 * 1024;

    // Listens on every local address; raises SDLNetException when the port
    // is taken. The game always uses gamePort; tests pass a free port.
    explicit HostConnector(std::uint16_t port = gamePort);
    // Hands every connection what its socket takes at once of its queue,
    // then closes everything.
    ~HostConnector() override;

    // flush(), maybeAcceptConnection(), then receiveIncomingMessages().
    void looping(const MessageHandler& onMessage) override;
    void send(Bytes message) override;
    // One frame to every connected client but the one whose connection id is
    // excludedId (-1: all), in accept order.
    void propagateExcept(Bytes message, int excludedId);
    // Writes every connection's queue as far as its socket takes it now.
    void flush();

    // Takes at most one pending connection and greets it with its id. A
    // connection that cannot be served (new connections refused, the limit
    // reached, a descriptor a socket set cannot hold) is closed at once with
    // one line and gets no id; a few of those are taken in the same call.
    void maybeAcceptConnection();
    void receiveIncomingMessages(const MessageHandler& onMessage);

    // From now on every new connection is closed at once with one line ("the
    // match has started"); the connections held stay.
    void refuseNewConnections() { refusing = true; }
    bool refusingNewConnections() const { return refusing; }

    // Clients given an id so far, gone ones included.
    int acceptedCount() const;
    // Clients held now. A connection that closes or is dropped leaves the
    // list when the call that noticed it returns.
    int connectedCount() const;
    // Bytes waiting in the queue of the connection with that id (0 when no
    // such connection is held).
    std::size_t queuedBytes(int connectionId) const;
    // The ids of the connections that closed or were dropped since the last
    // call, in the order they went.
    std::vector<int> takeGoneConnections();
    // The port actually listened on.
    std::uint16_t port() const { return port_; }

    HostConnector(const HostConnector&) = delete;
    HostConnector& operator=(const HostConnector&) = delete;

  private:
    struct Connection;
    class Pass;
    std::uint16_t port_;
    pelmsdl::TCPSocket serverSocket;
    std::vector<std::unique_ptr<Connection>> connections;
    SDLNet_SocketSet socketSet = nullptr;
    int connectionIdCounter = 2;
    bool refusing = false;
    // Gone since the last takeGoneConnections.
    std::vector<int> goneIds;
    // Calls of the public operations in progress (the owner may send from
    // inside the message handler): gone connections leave the list when the
    // outermost one returns, so that no loop loses its place and no payload
    // view outlives its buffer.
    int passes = 0;

    int openCount() const;
    // Open connections whose peer has that host address.
    int openCountFrom(std::uint32_t peerHost) const;
    void rebuildSocketSet();
    // Accepts one pending connection: true when one was pending.
    bool acceptOne();
    // Reports the connection gone in one line, takes it out of the socket
    // set and closes it; it leaves the list at the end of the current pass.
    void dropConnection(Connection& connection, const std::string& why);
    void removeGoneConnections();
    // Queues one frame for the connection and writes what the socket takes.
    void sendTo(Connection& connection, Bytes message);
    // Writes the connection's queue as far as the socket takes it now; drops
    // it when the send fails or too much is waiting.
    void flushConnection(Connection& connection);
};

class ClientConnector : public NetworkConnector {
  public:
    // Connects and waits for the host's id, each step for at most idTimeoutMs.
    // Raises SDLNetException when the connection cannot be made, and
    // NotAGameHost when the first frame is not an id or none comes in time.
    explicit ClientConnector(IPaddress address, std::uint32_t idTimeoutMs = 10000);
    ~ClientConnector() override;

    void looping(const MessageHandler& onMessage) override;
    void send(Bytes message) override;
    void handleNetworkingMessage(Bytes message) override;

    void initConnection(std::uint32_t idTimeoutMs);
    // Opens the connection, waiting at most timeoutMs for the host to answer;
    // raises SDLNetException on failure or time-out.
    static pelmsdl::TCPSocket connectWithin(IPaddress address, std::uint32_t timeoutMs);
    // Hands over at most one message that has arrived; true when there was
    // one (of any type).
    bool receiveIncomingMessages(const MessageHandler& onMessage);

    // False once the host has closed the connection (reported once).
    bool connected() const { return connected_; }

    ClientConnector(const ClientConnector&) = delete;
    ClientConnector& operator=(const ClientConnector&) = delete;

  private:
    IPaddress address_;
    pelmsdl::TCPSocket socket;
    SDLNet_SocketSet socketSet = nullptr;
    FrameAssembler frames;
    bool connected_ = true;

    // One receive into the frame buffer when the poll (waiting at most
    // timeoutMs) reports data. False when nothing was there; throws
    // ConnectionClosed when the host has gone.
    bool receiveSome(std::uint32_t timeoutMs);
    void disconnect(const std::string& why);
};

// The address answered, but not as a game host, or it closed the connection
// before the lobby opened (a host whose match has started, or a full one).
class NotAGameHost : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace zarvo::net
