#include "zarvo/net.hpp"

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

namespace zarvo::net {

// ---- integer codec ------------------------------------------------------------------

void writeBytes(MutableBytes buffer, std::int32_t number) {
    assert(buffer.size() == 4);
    const auto bits = static_cast<std::uint32_t>(number);
    buffer[0] = static_cast<std::uint8_t>(bits >> 24);
    buffer[1] = static_cast<std::uint8_t>(bits >> 16);
    buffer[2] = static_cast<std::uint8_t>(bits >> 8);
    buffer[3] = static_cast<std::uint8_t>(bits);
}

std::int32_t readBytes(Bytes buffer) {
    assert(buffer.size() == 4);
    const std::uint32_t bits = (std::uint32_t{buffer[0]} << 24) | (std::uint32_t{buffer[1]} << 16) |
                               (std::uint32_t{buffer[2]} << 8) | std::uint32_t{buffer[3]};
    return static_cast<std::int32_t>(bits);
}

Bytes numSlice(Bytes data, int pos) {
    assert(pos >= 0);
    const auto start = static_cast<std::size_t>(pos) * 4;
    assert(data.size() >= start + 4);
    return data.subspan(start, 4);
}

std::int32_t getMessageType(Bytes message) {
    if (message.size() < 4) {
        return 0;
    }
    return readBytes(numSlice(message, 0));
}

std::string formatBytes(Bytes message) {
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
    assert(message.size() <= 255);
    const std::uint8_t length = static_cast<std::uint8_t>(message.size());
    socket.rawSend(Bytes(&length, 1));
    socket.rawSend(message);
}

Bytes receiveMessage(pelmsdl::TCPSocket socket) {
    thread_local std::array<std::uint8_t, 255> buffer;
    std::uint8_t length = 0;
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
    return end > begin && end - begin >= std::size_t{1} + buffer[begin];
}

MutableBytes FrameAssembler::space() {
    if (hasFrame()) {
        return {};
    }
    if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    return MutableBytes(buffer).subspan(end);
}

void FrameAssembler::received(std::size_t n) {
    assert(n <= capacity - end);
    end += n;
}

std::optional<Bytes> FrameAssembler::next() {
    if (!hasFrame()) {
        return std::nullopt;
    }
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

std::string formatAddress(IPaddress address) {
    const std::uint32_t host = SDLNet_Read32(&address.host);
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
           std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF) + ":" +
           std::to_string(SDLNet_Read16(&address.port));
}

// Whether a message type belongs to the connectors themselves.
bool isConnectionLevel(Bytes message) {
    return getMessageType(message) <= 999;
}

} // namespace

void NetworkConnector::handleNetworkingMessage(Bytes) {}

struct HostConnector::Connection {
    pelmsdl::TCPSocket socket;
    int id = 0;
    bool open = true;
    FrameAssembler frames;
};

HostConnector::HostConnector(std::uint16_t port)
    : port_(port), serverSocket(pelmsdl::TCPSocket::open(pelmsdl::server(port))) {
    localConnectionId = 1;
}

HostConnector::~HostConnector() {
    if (socketSet != nullptr) {
        SDLNet_FreeSocketSet(socketSet);
    }
    for (auto& connection : connections) {
        connection->socket.close();
    }
    serverSocket.close();
}

void HostConnector::looping(const MessageHandler& onMessage) {
    maybeAcceptConnection();
    receiveIncomingMessages(onMessage);
}

void HostConnector::send(Bytes message) {
    propagateExcept(message, -1);
}

void HostConnector::propagateExcept(Bytes message, int connectionExcluded) {
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (static_cast<int>(i) != connectionExcluded && connections[i]->open) {
            sendTo(i, message);
        }
    }
}

void HostConnector::sendTo(std::size_t index, Bytes message) {
    try {
        sendMessage(connections[index]->socket, message);
    } catch (const pelmsdl::SDLException&) {
        dropConnection(index, "lost (send failed)");
    }
}

void HostConnector::maybeAcceptConnection() {
    const pelmsdl::TCPSocket accepted = serverSocket.accept();
    if (accepted.soc == nullptr) {
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = accepted;
    connection->id = connectionIdCounter;
    connections.push_back(std::move(connection));
    rebuildSocketSet();
    sendTo(connections.size() - 1, encodeMessage(NetAssignIdMessage{connectionIdCounter}));
    ++connectionIdCounter;
}

void HostConnector::receiveIncomingMessages(const MessageHandler& onMessage) {
    if (socketSet == nullptr) {
        return;
    }
    const int ready = SDLNet_CheckSockets(socketSet, 0);
    assert(ready >= 0);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        Connection& connection = *connections[i];
        if (!connection.open) {
            continue;
        }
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
                if (got.empty()) {
                    dropConnection(i, "closed");
                    continue;
                }
                connection.frames.received(got.size());
            } catch (const pelmsdl::SDLException&) {
                dropConnection(i, "lost (receive failed)");
                continue;
            }
        }
        const std::optional<Bytes> message = connection.frames.next();
        if (!message) {
            continue;
        }
        if (isConnectionLevel(*message)) {
            handleNetworkingMessage(*message);
        } else if (onMessage(*message, connection.id)) {
            propagateExcept(*message, static_cast<int>(i));
        }
    }
}

int HostConnector::acceptedCount() const {
    return static_cast<int>(connections.size());
}

int HostConnector::connectedCount() const {
    int count = 0;
    for (const auto& connection : connections) {
        count += connection->open ? 1 : 0;
    }
    return count;
}

void HostConnector::rebuildSocketSet() {
    if (socketSet != nullptr) {
        SDLNet_FreeSocketSet(socketSet);
        socketSet = nullptr;
    }
    const int open = connectedCount();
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

void HostConnector::dropConnection(std::size_t index, const std::string& why) {
    Connection& connection = *connections[index];
    if (!connection.open) {
        return;
    }
    printLine("Connection " + std::to_string(connection.id) + " " + why);
    connection.open = false;
    connection.frames.clear();
    // Out of the set before the handle is freed.
    rebuildSocketSet();
    connection.socket.close();
}

ClientConnector::ClientConnector(IPaddress address, std::uint32_t idTimeoutMs) : address_(address) {
    // SDL_net turns these two addresses into a listening socket instead of a
    // connection.
    if (address.host == INADDR_ANY || address.host == INADDR_NONE) {
        throw pelmsdl::SDLNetException(formatAddress(address) + " is not an address to connect to");
    }
    socket = pelmsdl::TCPSocket::open(address);
    socketSet = SDLNet_AllocSocketSet(1);
    if (socketSet == nullptr) {
        socket.close();
        throw pelmsdl::SDLNetException();
    }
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
            throw NotAGameHost(where +
                               " is not a game host: it closed the connection without sending "
                               "a connection id");
        }
    }
    const Bytes first = *frames.next();
    if (!hasMessageSize<NetAssignIdMessage>(first)) {
        throw NotAGameHost(where + " is not a game host: its first message " + formatBytes(first) +
                           " is not a connection id");
    }
    handleNetworkingMessage(first);
}

bool ClientConnector::receiveSome(std::uint32_t timeoutMs) {
    if (SDLNet_CheckSockets(socketSet, timeoutMs) < 1 || !SDLNet_SocketReady(socket.soc)) {
        return false;
    }
    const MutableBytes space = frames.space();
    assert(!space.empty());
    std::span<std::uint8_t> got;
    try {
        got = socket.rawReceive(space);
    } catch (const pelmsdl::SDLException&) {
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

void ClientConnector::receiveIncomingMessages(const MessageHandler& onMessage) {
    if (!connected_) {
        return;
    }
    if (!frames.hasFrame()) {
        try {
            if (!receiveSome(0)) {
                return;
            }
        } catch (const ConnectionClosed& gone) {
            disconnect(gone.what());
            return;
        }
    }
    const std::optional<Bytes> message = frames.next();
    if (!message) {
        return;
    }
    if (isConnectionLevel(*message)) {
        handleNetworkingMessage(*message);
    } else {
        onMessage(*message, 1);
    }
}

void ClientConnector::send(Bytes message) {
    if (!connected_) {
        return;
    }
    try {
        sendMessage(socket, message);
    } catch (const pelmsdl::SDLException&) {
        disconnect("lost (send failed)");
    }
}

void ClientConnector::handleNetworkingMessage(Bytes message) {
    if (hasMessageSize<NetAssignIdMessage>(message)) {
        localConnectionId = decodeMessage<NetAssignIdMessage>(message).id;
    }
}

void ClientConnector::disconnect(const std::string& why) {
    printLine("Connection to host " + why);
    connected_ = false;
    frames.clear();
    SDLNet_FreeSocketSet(socketSet);
    socketSet = nullptr;
    socket.close();
}

} // namespace zarvo::net
