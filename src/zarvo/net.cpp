/*
 * Carries the game's messages over TCP as frames of one length byte and up to 255 payload bytes,
 * whose leading big-endian 4-byte number is the message type. HostConnector listens on a port,
 * accepts or refuses peers, queues outgoing frames per connection and writes them without waiting,
 * and reads what has arrived into each connection's FrameAssembler. It relays game messages
 * between peers, and a Pass counter delays removing dropped connections until the outermost public
 * call ends. ClientConnector connects on a helper thread within a time limit, waits for the host's
 * connection-id frame, then reads and sends over its one socket. Message types up to 999 go to
 * handleNetworkingMessage and all others to the caller's handler.
 */
#include "zarvo/net.hpp"

#include "zarvo/peerlines.hpp"

#include <SDL_thread.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

namespace zarvo::net {

// ---- integer codec ------------------------------------------------------------------

void writeBytes(MutableBytes buffer, std::int32_t number) {
    // Big-endian: 258 becomes 0, 0, 1, 2, and through the unsigned cast -1 becomes 255, 255, 255,
    // 255.
    assert(buffer.size() == 4);
    const auto bits = static_cast<std::uint32_t>(number);
    buffer[0] = static_cast<std::uint8_t>(bits >> 24);
    buffer[1] = static_cast<std::uint8_t>(bits >> 16);
    buffer[2] = static_cast<std::uint8_t>(bits >> 8);
    buffer[3] = static_cast<std::uint8_t>(bits);
}

std::int32_t readBytes(Bytes buffer) {
    assert(buffer.size() == 4);
    // Reassembles the big-endian bytes; the cast back to signed turns 255, 255, 255, 255 into -1,
    // so readBytes undoes writeBytes for every int32.
    const std::uint32_t bits = (std::uint32_t{buffer[0]} << 24) | (std::uint32_t{buffer[1]} << 16) |
                               (std::uint32_t{buffer[2]} << 8) | std::uint32_t{buffer[3]};
    return static_cast<std::int32_t>(bits);
}

Bytes numSlice(Bytes data, int pos) {
    assert(pos >= 0);
    // The pos-th 4-byte number of a message: pos 2 is bytes 8 to 11, so the message must hold at
    // least 12 bytes.
    const auto start = static_cast<std::size_t>(pos) * 4;
    assert(data.size() >= start + 4);
    return data.subspan(start, 4);
}

std::int32_t getMessageType(Bytes message) {
    // A message too short to carry a type counts as type 0, which isConnectionLevel treats as the
    // connectors' own.
    if (message.size() < 4) {
        return 0;
    }
    return readBytes(numSlice(message, 0));
}

std::string formatBytes(Bytes message) {
    // Each byte in decimal, as "[0, 0, 3, 232]"; an empty message gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(message[i]);
    }
    out += "]";
    return out;
}

// ---- frames -------------------------------------------------------------------------

void sendMessage(pelmsdl::TCPSocket socket, Bytes message) {
    // A frame is one length byte followed by the payload, written in two sends; 255 is the most
    // one byte can count.
    assert(message.size() <= 255);
    const std::uint8_t length = static_cast<std::uint8_t>(message.size());
    socket.rawSend(Bytes(&length, 1));
    socket.rawSend(message);
}

Bytes receiveMessage(pelmsdl::TCPSocket socket) {
    // The returned view points into this per-thread buffer, so it holds only until the same
    // thread's next receiveMessage.
    thread_local std::array<std::uint8_t, 255> buffer;
    std::uint8_t length = 0;
    // Reads the length byte, then loops until that many payload bytes have come; a length of 0
    // returns an empty payload without reading further.
    if (socket.rawReceive(MutableBytes(&length, 1)).empty()) {
        throw ConnectionClosed("the peer closed the connection");
    }
    std::size_t filled = 0;
    while (filled < length) {
        const auto got = socket.rawReceive(MutableBytes(buffer).subspan(filled, length - filled));
        if (got.empty()) {
            throw ConnectionClosed("the peer closed the connection in the middle of a frame");
        }
        filled += got.size();
    }
    return Bytes(buffer.data(), length);
}

bool FrameAssembler::hasFrame() const {
    // The byte at begin is the length: with buffer[begin] = 3, a frame is complete once 4 bytes
    // (the length and three payload bytes) lie between begin and end.
    return end > begin && end - begin >= std::size_t{1} + buffer[begin];
}

MutableBytes FrameAssembler::space() {
    // No room is offered while a complete frame waits: callers must take it with next() first,
    // which the connectors do by reading only when hasFrame() is false.
    if (hasFrame()) {
        return {};
    }
    // Moves the unfinished bytes to the front, so that the free space after them is as large as
    // the buffer allows.
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    return MutableBytes(buffer).subspan(end);
}

void FrameAssembler::received(std::size_t n) {
    // n counts the bytes the caller wrote into the span that space() returned.
    assert(n <= capacity - end);
    end += n;
}

std::optional<Bytes> FrameAssembler::next() {
    if (!hasFrame()) {
        return std::nullopt;
    }
    // Hands out the payload without its length byte and steps past the whole frame; further frames
    // from the same read wait for later calls.
    const std::size_t length = buffer[begin];
    const Bytes payload(buffer.data() + begin + 1, length);
    begin += 1 + length;
    if (begin == end) {
        // Nothing left: the next receive starts at the front again. The bytes
        // stay where they are, so the payload view remains valid.
        begin = end = 0;
    }
    return payload;
}

// ---- connectors ------------------------------------------------------------------------

namespace {

void printLine(const std::string& line) {
    std::cout << line << std::endl;
}

// "10.0.0.5": the host part of an address.
std::string formatHost(IPaddress address) {
    const std::uint32_t host = SDLNet_Read32(&address.host);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

// "10.0.0.5:11112".
std::string formatAddress(IPaddress address) {
    // The port is stored in network order as well and is converted the same way.
    return formatHost(address) + ":" + std::to_string(SDLNet_Read16(&address.port));
}

// Whether a message type belongs to the connectors themselves.
bool isConnectionLevel(Bytes message) {
    // Types up to 999, including negative types and the 0 that a short message gets, go to
    // handleNetworkingMessage and never to the caller's handler.
    return getMessageType(message) <= 999;
}

} // namespace

// The base connector ignores every connection-level message.
void NetworkConnector::handleNetworkingMessage(Bytes) {}

struct HostConnector::Connection {
    pelmsdl::TCPSocket socket;
    // The socket's system descriptor, on which sends go out without waiting.
    int descriptor = -1;
    // Taken from connectionIdCounter on acceptance; the peer learns it through NetAssignIdMessage,
    // and it goes into goneIds when the connection is dropped.
    int id = 0;
    // The peer's host address (network byte order), which the limit per
    // address counts.
    std::uint32_t peerHost = 0;
    // False once dropped: the entry stays in the list, closed, until the outermost Pass ends.
    bool open = true;
    FrameAssembler frames;
    // Frames the socket has not taken yet: outgoing from index sent on, in
    // the order in which they were sent.
    std::vector<std::uint8_t> outgoing;
    // Bytes of outgoing the socket has already taken; queued() is what remains.
    std::size_t sent = 0;

    std::size_t queued() const { return outgoing.size() - sent; }
};

// One call of a public operation; the outermost one removes gone connections
// from the list when it ends.
class HostConnector::Pass {
  public:
    // Nested operations, such as a handler's send inside receiveIncomingMessages or sendTo inside
    // acceptOne, only raise the count, so the list keeps its entries and indexes while any of them
    // runs.
    explicit Pass(HostConnector& host) : host(host) { ++host.passes; }
    ~Pass() {
        if (--host.passes == 0) {
            host.removeGoneConnections();
        }
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

  private:
    HostConnector& host;
};

namespace {

// Connections refused in one call of maybeAcceptConnection at most: refused
// ones cost nothing to hold, and taking several per frame keeps a flood of
// them from filling the listen queue in front of an honest client.
constexpr int refusalsPerCall = 16;

} // namespace

HostConnector::HostConnector(std::uint16_t port)
    : port_(port), serverSocket(pelmsdl::TCPSocket::open(pelmsdl::server(port))) {
    // The host itself is connection 1; accepted peers take their ids from connectionIdCounter.
    localConnectionId = 1;
}

HostConnector::~HostConnector() {
    if (socketSet != nullptr) {
        SDLNet_FreeSocketSet(socketSet);
    }
    for (auto& connection : connections) {
        // Gives each peer's queued frames one last send without waiting, so that messages sent
        // just before shutdown may still leave; send errors are ignored.
        if (connection->open && connection->queued() > 0) {
            try {
                pelmsdl::sendAvailable(connection->descriptor,
                                       Bytes(connection->outgoing).subspan(connection->sent));
            } catch (const pelmsdl::SDLException&) {
                // The host is going away: a peer that has gone too needs no line.
            }
        }
        connection->socket.close();
    }
    serverSocket.close();
}

void HostConnector::looping(const MessageHandler& onMessage) {
    // Flushing first sends what earlier calls queued ahead of anything new; then at most one peer
    // is accepted, then arrivals are read.
    const Pass pass(*this);
    flush();
    maybeAcceptConnection();
    receiveIncomingMessages(onMessage);
}

void HostConnector::send(Bytes message) {
    // With -1 as the excluded id, every open connection whose id is not -1 gets the message.
    propagateExcept(message, -1);
}

void HostConnector::propagateExcept(Bytes message, int excludedId) {
    const Pass pass(*this);
    // Indexed rather than iterated, since sendTo can drop a connection; the Pass keeps dropped
    // entries in place, so the indexes stay valid.
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = *connections[i];
        if (connection.open && connection.id != excludedId) {
            sendTo(connection, message);
        }
    }
}

void HostConnector::flush() {
    const Pass pass(*this);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = *connections[i];
        if (connection.open && connection.queued() > 0) {
            flushConnection(connection);
        }
    }
}

void HostConnector::sendTo(Connection& connection, Bytes message) {
    assert(message.size() <= 255);
    // Queues the frame behind whatever still waits and then tries to send at once, so a lagging
    // peer still gets its frames in order.
    connection.outgoing.push_back(static_cast<std::uint8_t>(message.size()));
    connection.outgoing.insert(connection.outgoing.end(), message.begin(), message.end());
    flushConnection(connection);
}

void HostConnector::flushConnection(Connection& connection) {
    while (connection.queued() > 0) {
        const Bytes waiting = Bytes(connection.outgoing).subspan(connection.sent);
        std::size_t taken = 0;
        try {
            // sendAvailable takes as much as the socket accepts without waiting, which can be
            // nothing.
            taken = pelmsdl::sendAvailable(connection.descriptor, waiting);
        } catch (const pelmsdl::SDLException&) {
            dropConnection(connection, "lost (send failed)");
            return;
        }
        connection.sent += taken;
        if (taken < waiting.size()) {
            break; // the socket's buffers are full
        }
    }
    // With nothing left, the buffer is reused from its start.
    if (connection.queued() == 0) {
        connection.outgoing.clear();
        connection.sent = 0;
    } else if (connection.queued() > maxQueuedBytes) {
        // A peer that stops reading would make its queue grow without end, so past maxQueuedBytes
        // it is dropped.
        dropConnection(connection, "lost (not reading: " + std::to_string(connection.queued()) +
                                       " bytes waiting)");
    } else if (connection.sent > connection.queued()) {
        // Most of the buffer has gone out: drop it from the front, so that the
        // queue takes no more room than twice what waits.
        connection.outgoing.erase(connection.outgoing.begin(),
                                  connection.outgoing.begin() +
                                      static_cast<std::ptrdiff_t>(connection.sent));
        // Example: 1000 bytes in outgoing with 700 sent leaves 300 waiting; since 700 > 300, the
        // first 700 are erased and counting restarts at 0.
        connection.sent = 0;
    }
}

void HostConnector::maybeAcceptConnection() {
    const Pass pass(*this);
    // An acceptance moves the counter, so the loop ends after the first accepted peer. Otherwise
    // it takes refusals up to refusalsPerCall and stops as soon as nobody waits.
    const int before = connectionIdCounter;
    for (int refused = 0; refused < refusalsPerCall; ++refused) {
        if (!acceptOne() || connectionIdCounter != before) {
            return;
        }
    }
}

bool HostConnector::acceptOne() {
    // Returns false only when no connection waits; a refused connection counts as handled and
    // returns true.
    pelmsdl::TCPSocket accepted = serverSocket.accept();
    if (accepted.soc == nullptr) {
        return false;
    }
    const IPaddress* peer = SDLNet_TCP_GetPeerAddress(accepted.soc);
    const std::string peerName = peer != nullptr ? formatHost(*peer) : "an unknown address";
    // Closes the socket and prints the reason through peerLines, keyed by the peer's address, with
    // the line passed as a lambda.
    const auto refuse = [&](const std::string& why) {
        accepted.close();
        peerLines().print("address " + peerName, [&] { return "Connection refused: " + why; });
        return true;
    };
    // The checks run in this order: match started, total limit, unknown address, per-address
    // limit, descriptor lookup, socket-set range.
    if (refusing) {
        return refuse("the match has started");
    }
    if (openCount() >= maxConnections) {
        return refuse(std::to_string(maxConnections) + " connections are open");
    }
    if (peer == nullptr) {
        return refuse("its address cannot be found");
    }
    // One address cannot hold every place: players on other machines must
    // still get in.
    if (openCountFrom(peer->host) >= maxConnectionsPerAddress) {
        return refuse(std::to_string(maxConnectionsPerAddress) + " connections are open from " +
                      peerName);
    }
    const int descriptor = pelmsdl::acceptedDescriptor(accepted, port_);
    if (descriptor < 0) {
        return refuse("its descriptor cannot be found");
    }
    // select() cannot hold it: the socket set must never see it.
    if (!pelmsdl::fitsSocketSet(descriptor)) {
        return refuse("descriptor " + std::to_string(descriptor) +
                      " is beyond what a socket set can hold");
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = accepted;
    connection->descriptor = descriptor;
    connection->peerHost = peer->host;
    // Ids come from a counter that only goes up, so a dropped peer's id is never handed out again.
    connection->id = connectionIdCounter++;
    Connection& added = *connection;
    connections.push_back(std::move(connection));
    // The set is rebuilt to hold exactly the open connections, the new one included.
    rebuildSocketSet();
    // The id message is queued before any other frame for this peer, and
    // ClientConnector::initConnection requires it to come first.
    sendTo(added, encodeMessage(NetAssignIdMessage{added.id}));
    return true;
}

void HostConnector::receiveIncomingMessages(const MessageHandler& onMessage) {
    const Pass pass(*this);
    // A null set means no connection is open, so there is nothing to read.
    if (socketSet == nullptr) {
        return;
    }
    // With a time-out of 0 the check never waits.
    const int ready = SDLNet_CheckSockets(socketSet, 0);
    assert(ready >= 0);
    // Nothing is accepted while this loop runs, and gone connections stay in
    // the list until the pass ends: the indexes hold.
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = *connections[i];
        if (!connection.open) {
            continue;
        }
        // A frame left over from an earlier read is handled without reading, because space()
        // offers no room while a frame waits. Each connection yields at most one frame per call.
        if (!connection.frames.hasFrame()) {
            // Only what has arrived is read, so that a peer that stalls in
            // the middle of a frame holds up nobody.
            if (ready <= 0 || !SDLNet_SocketReady(connection.socket.soc)) {
                continue;
            }
            const MutableBytes space = connection.frames.space();
            assert(!space.empty());
            try {
                const auto got = connection.socket.rawReceive(space);
                // A socket that is ready but gives zero bytes means the peer has closed.
                if (got.empty()) {
                    dropConnection(connection, "closed");
                    continue;
                }
                connection.frames.received(got.size());
            } catch (const pelmsdl::SDLException&) {
                dropConnection(connection, "lost (receive failed)");
                continue;
            }
        }
        const std::optional<Bytes> message = connection.frames.next();
        if (!message) {
            continue;
        }
        // The payload lives in the connection's frame buffer, which stays in
        // place until the pass ends, even when the handler's sends drop it.
        if (isConnectionLevel(*message)) {
            handleNetworkingMessage(*message);
        } else if (onMessage(*message, connection.id)) {
            propagateExcept(*message, connection.id);
        }
    }
}

int HostConnector::acceptedCount() const {
    return connectionIdCounter - 2;
}

int HostConnector::connectedCount() const {
    // Counts list entries. Drops happen only inside a Pass, so outside public operations gone
    // entries are already removed and this equals openCount().
    return static_cast<int>(connections.size());
}

std::size_t HostConnector::queuedBytes(int connectionId) const {
    // Returns 0 for an unknown or dropped id.
    for (const auto& connection : connections) {
        if (connection->id == connectionId && connection->open) {
            return connection->queued();
        }
    }
    return 0;
}

int HostConnector::openCount() const {
    int count = 0;
    for (const auto& connection : connections) {
        count += connection->open ? 1 : 0;
    }
    return count;
}

int HostConnector::openCountFrom(std::uint32_t peerHost) const {
    int count = 0;
    for (const auto& connection : connections) {
        count += connection->open && connection->peerHost == peerHost ? 1 : 0;
    }
    return count;
}

std::vector<int> HostConnector::takeGoneConnections() {
    // Hands over the ids dropped since the last call and empties the list.
    return std::exchange(goneIds, {});
}

void HostConnector::rebuildSocketSet() {
    if (socketSet != nullptr) {
        SDLNet_FreeSocketSet(socketSet);
        socketSet = nullptr;
    }
    // The set is sized to exactly the open connections; with none it stays null.
    const int open = openCount();
    if (open == 0) {
        return;
    }
    socketSet = SDLNet_AllocSocketSet(open);
    if (socketSet == nullptr) {
        throw pelmsdl::SDLNetException();
    }
    for (const auto& connection : connections) {
        if (connection->open) {
            const int added = SDLNet_TCP_AddSocket(socketSet, connection->socket.soc);
            assert(added >= 0);
            (void)added;
        }
    }
}

void HostConnector::dropConnection(Connection& connection, const std::string& why) {
    // Dropping twice does nothing, so goneIds holds each id once and the line prints once.
    if (!connection.open) {
        return;
    }
    printAboutConnection(connection.id,
                         [&] { return "Connection " + std::to_string(connection.id) + " " + why; });
    connection.open = false;
    goneIds.push_back(connection.id);
    connection.frames.clear();
    // Swapping with an empty vector releases the queue's memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(connection.outgoing);
    connection.sent = 0;
    // Out of the set before the handle is freed.
    rebuildSocketSet();
    connection.socket.close();
}

void HostConnector::removeGoneConnections() {
    // Runs only when the outermost Pass ends; destroying entries earlier would leave the
    // references and indexes of running loops dangling.
    std::erase_if(connections,
                  [](const std::unique_ptr<Connection>& connection) { return !connection->open; });
}

namespace {

// A connection attempt that runs on a thread of its own, so that the caller
// can stop waiting for a host that never answers (the system's own connect
// gives up only after minutes). The thread owns its half of the state; when
// the caller has given up, the thread closes whatever it got.
struct ConnectAttempt {
    // Guards finished, abandoned, handle and error between the caller and the connect thread.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Set by the caller on time-out; after that the thread closes any socket it opens instead of
    // handing it over.
    bool abandoned = false;
    TCPsocket handle = nullptr;
    std::string error;
    // Written before the thread starts and only read after that.
    IPaddress address{};
};

int runConnectAttempt(void* data) {
    // Takes over the heap-held shared_ptr, so the state lives as long as the thread needs it even
    // after the caller gave up, and frees the holder.
    auto* holder = static_cast<std::shared_ptr<ConnectAttempt>*>(data);
    std::shared_ptr<ConnectAttempt> attempt = std::move(*holder);
    delete holder;
    // This call can block far longer than the caller waits; no lock is held during it.
    TCPsocket handle = SDLNet_TCP_Open(&attempt->address);
    std::string error = handle == nullptr ? SDLNet_GetError() : "";
    // Since the result and the abandoned flag are both handled under this lock, either the caller
    // sees finished or the thread sees abandoned, never neither.
    std::lock_guard lock(attempt->mutex);
    if (attempt->abandoned) {
        if (handle != nullptr) {
            SDLNet_TCP_Close(handle);
        }
        return 0;
    }
    attempt->handle = handle;
    attempt->error = std::move(error);
    attempt->finished = true;
    attempt->done.notify_all();
    return 0;
}

} // namespace

pelmsdl::TCPSocket ClientConnector::connectWithin(IPaddress address, std::uint32_t timeoutMs) {
    auto attempt = std::make_shared<ConnectAttempt>();
    attempt->address = address;
    // The thread gets a single void pointer, so a heap copy of the shared_ptr carries its
    // reference.
    auto* holder = new std::shared_ptr<ConnectAttempt>(attempt);
    SDL_Thread* thread = SDL_CreateThread(runConnectAttempt, "connect", holder);
    if (thread == nullptr) {
        delete holder;
        throw pelmsdl::SDLException();
    }
    // Detached: nobody joins it, and it ends by itself once the connect returns.
    SDL_DetachThread(thread);
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return attempt->finished; })) {
        attempt->abandoned = true;
        throw pelmsdl::SDLNetException("no answer from " + formatAddress(address) + " within " +
                                       std::to_string(timeoutMs) + " ms");
    }
    // A failed connect reports the SDL_net error text the thread copied.
    if (attempt->handle == nullptr) {
        throw pelmsdl::SDLNetException(attempt->error);
    }
    return pelmsdl::TCPSocket(attempt->handle);
}

ClientConnector::ClientConnector(IPaddress address, std::uint32_t idTimeoutMs) : address_(address) {
    // SDL_net turns these two addresses into a listening socket instead of a
    // connection.
    if (address.host == INADDR_ANY || address.host == INADDR_NONE) {
        throw pelmsdl::SDLNetException(formatAddress(address) + " is not an address to connect to");
    }
    // The same limit applies first to the connect and then, counted afresh, to the wait for the
    // connection id, so up to twice idTimeoutMs can pass.
    socket = connectWithin(address, idTimeoutMs);
    socketSet = SDLNet_AllocSocketSet(1);
    if (socketSet == nullptr) {
        socket.close();
        throw pelmsdl::SDLNetException();
    }
    // A set holding the one socket lets receiveSome wait with a time-out.
    SDLNet_TCP_AddSocket(socketSet, socket.soc);
    try {
        initConnection(idTimeoutMs);
    } catch (...) {
        SDLNet_FreeSocketSet(socketSet);
        socketSet = nullptr;
        socket.close();
        throw;
    }
}

ClientConnector::~ClientConnector() {
    if (socketSet != nullptr) {
        SDLNet_FreeSocketSet(socketSet);
    }
    socket.close();
}

void ClientConnector::initConnection(std::uint32_t idTimeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(idTimeoutMs);
    const std::string where = formatAddress(address_);
    // Reads with whatever time remains until a whole frame is there; when receiveSome returns
    // false the loop simply retries with less time.
    while (!frames.hasFrame()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            throw NotAGameHost(where + " is not a game host: no connection id within " +
                               std::to_string(idTimeoutMs) + " ms");
        }
        try {
            receiveSome(static_cast<std::uint32_t>(left));
        } catch (const ConnectionClosed&) {
            // A host whose match has started, or that is full, closes a new
            // connection at once without a byte.
            if (!frames.hasPartialFrame()) {
                throw NotAGameHost(where +
                                   " closed the connection: its match has started or it is full");
            }
            throw NotAGameHost(where +
                               " is not a game host: it closed the connection without sending "
                               "a connection id");
        }
    }
    const Bytes first = *frames.next();
    // Only the size is checked: any first frame of NetAssignIdMessage's size is taken as the
    // connection id.
    if (!hasMessageSize<NetAssignIdMessage>(first)) {
        throw NotAGameHost(where + " is not a game host: its first message " + formatBytes(first) +
                           " is not a connection id");
    }
    handleNetworkingMessage(first);
}

bool ClientConnector::receiveSome(std::uint32_t timeoutMs) {
    // Returns false when nothing became readable within timeoutMs.
    if (SDLNet_CheckSockets(socketSet, timeoutMs) < 1 || !SDLNet_SocketReady(socket.soc)) {
        return false;
    }
    const MutableBytes space = frames.space();
    assert(!space.empty());
    std::span<std::uint8_t> got;
    try {
        got = socket.rawReceive(space);
    } catch (const pelmsdl::SDLException&) {
        // Errors and a closed peer both become ConnectionClosed, whose text disconnect prints
        // after "Connection to host ".
        throw ConnectionClosed("lost (receive failed)");
    }
    if (got.empty()) {
        throw ConnectionClosed("closed");
    }
    frames.received(got.size());
    return true;
}

void ClientConnector::looping(const MessageHandler& onMessage) {
    receiveIncomingMessages(onMessage);
}

bool ClientConnector::receiveIncomingMessages(const MessageHandler& onMessage) {
    // After a disconnect nothing is read again.
    if (!connected_) {
        return false;
    }
    if (!frames.hasFrame()) {
        try {
            if (!receiveSome(0)) {
                return false;
            }
        } catch (const ConnectionClosed& gone) {
            // Prints "Connection to host closed" or "Connection to host lost (receive failed)".
            disconnect(gone.what());
            return false;
        }
    }
    const std::optional<Bytes> message = frames.next();
    if (!message) {
        // Part of a frame came; the rest is read in a later call.
        return false;
    }
    if (isConnectionLevel(*message)) {
        handleNetworkingMessage(*message);
    } else {
        // On a client, game messages come only from the host, passed as sender 1, the id the host
        // gives itself.
        onMessage(*message, 1);
    }
    // At most one frame per call; true means one was handled.
    return true;
}

void ClientConnector::send(Bytes message) {
    if (!connected_) {
        return;
    }
    try {
        // Sent at once through sendMessage with no queue; a failure disconnects, after which sends
        // are ignored.
        sendMessage(socket, message);
    } catch (const pelmsdl::SDLException&) {
        disconnect("lost (send failed)");
    }
}

void ClientConnector::handleNetworkingMessage(Bytes message) {
    if (hasMessageSize<NetAssignIdMessage>(message)) {
        // Any other connection-level message is ignored.
        localConnectionId = decodeMessage<NetAssignIdMessage>(message).id;
    }
}

void ClientConnector::disconnect(const std::string& why) {
    // connected_ stays false from here on, so later calls neither read nor send.
    printLine("Connection to host " + why);
    connected_ = false;
    frames.clear();
    SDLNet_FreeSocketSet(socketSet);
    socketSet = nullptr;
    socket.close();
}

} // namespace zarvo::net
