// The wire protocol: the integer codec, the message records' payloads, frames
// over a real loopback connection and the per-connection frame assembly.
#include "zarvo/net.hpp"

#include "support/net_fixtures.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace zarvo::net;
using Vec = std::vector<std::uint8_t>;

// Copies a fixed array into a vector so that EXPECT_EQ can compare and print it against vector
// literals; the Bytes overload below does the same for views returned by the codec.
template <std::size_t N> Vec toVec(const std::array<std::uint8_t, N>& a) {
    return Vec(a.begin(), a.end());
}
Vec toVec(Bytes b) {
    return Vec(b.begin(), b.end());
}

// ---- integer codec ----------------------------------------------------------------

struct IntCase {
    std::int32_t number;
    // The expected encoding, most significant byte first.
    std::array<std::uint8_t, 4> bytes;
};

TEST(NetCodec, IntegersAreBigEndianTwosComplement) {
    // Each case is checked both ways: writeBytes must produce exactly these bytes, and readBytes
    // must turn them back into the number. 11112 is 0x2B68, so only the low two bytes are set; -5
    // is 2^32 - 5 and ends in 0xFB.
    const IntCase cases[] = {
        {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {11112, {0x00, 0x00, 0x2B, 0x68}},
        {INT_MIN, {0x80, 0x00, 0x00, 0x00}},
        {INT_MAX, {0x7F, 0xFF, 0xFF, 0xFF}},
        {-5, {0xFF, 0xFF, 0xFF, 0xFB}},
        {0x01020304, {0x01, 0x02, 0x03, 0x04}},
        {0, {0, 0, 0, 0}},
        {-2147483647, {0x80, 0x00, 0x00, 0x01}},
    };
    for (const IntCase& c : cases) {
        std::array<std::uint8_t, 4> out{};
        writeBytes(out, c.number);
        EXPECT_EQ(out, c.bytes) << c.number;
        EXPECT_EQ(readBytes(c.bytes), c.number) << c.number;
    }
}

TEST(NetCodec, NumSliceAndMessageType) {
    // Type 1001 (0x03E9) followed by a second four-byte integer, 7; numSlice with index 1 picks
    // bytes 4 to 7.
    const Vec start{0x00, 0x00, 0x03, 0xE9, 0x00, 0x00, 0x00, 0x07};
    EXPECT_EQ(toVec(numSlice(start, 1)), (Vec{0, 0, 0, 7}));
    EXPECT_EQ(getMessageType(start), 1001);
    EXPECT_TRUE(isMessageType<LobbyStartMessage>(start)); // length not looked at
    // hasMessageSize needs the exact size, and a LobbyStartMessage is four bytes, not eight.
    EXPECT_FALSE(hasMessageSize<LobbyStartMessage>(start));
    // Fewer than four bytes give type 0 rather than a partial read, and empty input does the same.
    EXPECT_EQ(getMessageType(Vec{0x00, 0x00, 0x03}), 0);
    EXPECT_EQ(getMessageType(Vec{}), 0);
    // The type field is signed, so 0xFFFFFFFE reads as -2.
    EXPECT_EQ(getMessageType(Vec{0xFF, 0xFF, 0xFF, 0xFE}), -2);
}

TEST(NetCodec, FormatBytes) {
    // Each byte is printed as an unsigned decimal, separated by commas inside brackets.
    EXPECT_EQ(formatBytes(Vec{0, 0, 3, 234}), "[0, 0, 3, 234]");
    EXPECT_EQ(formatBytes(Vec{}), "[]");
    EXPECT_EQ(formatBytes(Vec{255}), "[255]");
}

// ---- message records ------------------------------------------------------------------

TEST(NetCodec, RecordPayloadsToTheByte) {
    // The ActionMessage layout is type 2001 (0x07D1), player index 1, then the action's three
    // integers 1003, 100 and -5 (0xFFFFFFFB), 20 bytes in all.
    EXPECT_EQ(toVec(encodeMessage(ActionMessage(1, {1003, 100, -5}))),
              (Vec{0x00, 0x00, 0x07, 0xD1, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                   0x03, 0xEB, 0x00, 0x00, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFB}));

    LobbyStateMessage state;
    state.lobbyState = zarvo::LobbyState::fresh();
    state.lobbyState.slots[0].id = 1;
    // A LobbyStateMessage is type 1003 (0x03EB) followed by six integers, two for each of the
    // three slots, 28 bytes in all.
    EXPECT_EQ(toVec(encodeMessage(state)), (Vec{0, 0, 3, 0xEB, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                                0, 1, 0, 0,    0, 0, 0, 0, 0, 2, 0, 0, 0, 0}));

    EXPECT_EQ(toVec(encodeMessage(LobbyStartMessage{})), (Vec{0x00, 0x00, 0x03, 0xE9}));
    // encodeMessage with no argument yields the same four bytes as a LobbyStartMessage, which
    // carries only its type.
    EXPECT_EQ(toVec(encodeMessage()), (Vec{0x00, 0x00, 0x03, 0xE9}));
    EXPECT_EQ(toVec(encodeMessage(LobbyTakeSlotRequest{2})), (Vec{0, 0, 3, 0xEA, 0, 0, 0, 2}));
    // NetAssignIdMessage uses type 2, followed by the id.
    EXPECT_EQ(toVec(encodeMessage(NetAssignIdMessage{3})), (Vec{0, 0, 0, 2, 0, 0, 0, 3}));

    // messageSize matches each encoded length above: four bytes of type plus four bytes for each
    // integer.
    EXPECT_EQ(messageSize<NetAssignIdMessage>(), 8u);
    EXPECT_EQ(messageSize<LobbyStartMessage>(), 4u);
    EXPECT_EQ(messageSize<LobbyTakeSlotRequest>(), 8u);
    EXPECT_EQ(messageSize<LobbyStateMessage>(), 28u);
    EXPECT_EQ(messageSize<ActionMessage>(), 20u);
}

TEST(NetCodec, DecodingGivesTheRecordBack) {
    // Extreme values check that the sign and all 32 bits survive the round trip.
    const ActionMessage action(2, {-1, INT_MIN, INT_MAX});
    const ActionMessage decoded = decodeMessage<ActionMessage>(encodeMessage(action));
    EXPECT_EQ(decoded.playerIndex, 2);
    EXPECT_EQ(decoded.action(), (zarvo::control::Action{-1, INT_MIN, INT_MAX}));

    LobbyStateMessage state;
    // Puts negative and INT_MIN values in both fields of every slot; the whole lobby state must
    // compare equal after decoding.
    state.lobbyState.slots = {{{-3, 7}, {5, -1}, {INT_MIN, 4}}};
    EXPECT_EQ(decodeMessage<LobbyStateMessage>(encodeMessage(state)).lobbyState, state.lobbyState);
    EXPECT_EQ(
        decodeMessage<LobbyTakeSlotRequest>(encodeMessage(LobbyTakeSlotRequest{-9})).slotIndex, -9);
    EXPECT_EQ(decodeMessage<NetAssignIdMessage>(encodeMessage(NetAssignIdMessage{77})).id, 77);
}

TEST(NetCodec, OnlyExactSizeAndTypeMayBeDecoded) {
    const auto action = encodeMessage(ActionMessage(0, {1, 2, 3}));
    EXPECT_TRUE(hasMessageSize<ActionMessage>(action));
    // A 16-byte prefix and a copy with one extra trailing byte are both rejected, and so is a
    // message checked against another type.
    EXPECT_FALSE(hasMessageSize<ActionMessage>(Bytes(action).first(16)));
    Vec longer = toVec(action);
    longer.push_back(0);
    EXPECT_FALSE(hasMessageSize<ActionMessage>(longer));
    EXPECT_FALSE(hasMessageSize<LobbyStateMessage>(action));
    // These four bytes carry the right type but lack the id, so the size check fails.
    EXPECT_FALSE(hasMessageSize<NetAssignIdMessage>(Vec{0, 0, 0, 2}));
}

// ---- frame assembly -------------------------------------------------------------------

// Copies data into the assembler as far as it takes it; returns the count.
std::size_t feed(FrameAssembler& frames, Bytes data) {
    // The assembler hands out its free buffer, which may be shorter than the data. received must
    // be told exactly how much was written, and callers advance by the returned count.
    const MutableBytes space = frames.space();
    const std::size_t n = std::min(space.size(), data.size());
    std::memcpy(space.data(), data.data(), n);
    frames.received(n);
    return n;
}

TEST(NetFrameAssembler, FrameInPiecesIsHandedOverOnceComplete) {
    FrameAssembler frames;
    // A length byte of 4 followed by a LobbyStartMessage payload. Every byte but the last is fed
    // on its own, and no payload may appear before the frame is whole.
    const Vec frame{4, 0, 0, 3, 0xE9};
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        ASSERT_EQ(feed(frames, Bytes(frame).subspan(i, 1)), 1u);
        EXPECT_FALSE(frames.next()) << "after byte " << i;
        EXPECT_TRUE(frames.hasPartialFrame());
    }
    feed(frames, Bytes(frame).last(1));
    const auto payload = frames.next();
    ASSERT_TRUE(payload);
    EXPECT_EQ(toVec(*payload), (Vec{0, 0, 3, 0xE9}));
    // Once the only frame is taken, the assembler holds nothing.
    EXPECT_FALSE(frames.next());
    EXPECT_FALSE(frames.hasPartialFrame());
}

TEST(NetFrameAssembler, FramesTogetherComeOutOneByOneAndBlockFurtherReading) {
    FrameAssembler frames;
    // Three whole frames, with lengths 0, 2 and 1, followed by the first two bytes of a fourth.
    const Vec bytes{0, 2, 7, 8, 1, 9, 3, 1};
    ASSERT_EQ(feed(frames, bytes), bytes.size());
    EXPECT_TRUE(frames.space().empty()); // a whole frame waits: read nothing more
    auto p = frames.next();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->empty()); // a length byte of 0: empty payload, type 0
    EXPECT_EQ(getMessageType(*p), 0);
    p = frames.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(toVec(*p), (Vec{7, 8}));
    p = frames.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(toVec(*p), (Vec{9}));
    EXPECT_FALSE(frames.next());
    EXPECT_TRUE(frames.hasPartialFrame()); // 3, 1: two of four bytes
    // Once the whole frames are taken, space reopens so the rest of the partial frame can be read.
    EXPECT_FALSE(frames.space().empty());
}

TEST(NetFrameAssembler, LongestFramesInRandomPiecesComeOutUnchanged) {
    // Frames of every length, the longest ones included, cut at random places:
    // whatever the cuts, the payloads come out whole and in order, and a
    // receive always finds room while no whole frame is buffered.
    std::mt19937 random(5);
    std::vector<Vec> sent;
    Vec stream;
    for (int i = 0; i < 600; ++i) {
        // The first 256 frames take each length from 0 to 255 once; the rest take random lengths
        // in the same range.
        const std::size_t length = i < 256 ? static_cast<std::size_t>(i) : random() % 256;
        Vec payload(length);
        for (auto& b : payload) {
            b = static_cast<std::uint8_t>(random());
        }
        // The header is a single length byte, so 255 is the longest payload.
        stream.push_back(static_cast<std::uint8_t>(length));
        stream.insert(stream.end(), payload.begin(), payload.end());
        sent.push_back(std::move(payload));
    }
    FrameAssembler frames;
    std::vector<Vec> received;
    std::size_t pos = 0;
    while (received.size() < sent.size()) {
        // Whole frames are drained before anything more is fed, because space stays empty while a
        // whole frame waits.
        if (auto p = frames.next()) {
            received.push_back(toVec(*p));
            continue;
        }
        // 256 bytes is the size of the longest frame, its length byte plus 255 payload bytes, so a
        // receive can always make progress.
        ASSERT_GE(frames.space().size(), 256u);
        // Pieces run from 1 to 300 bytes, clipped to the rest of the stream. A piece may exceed
        // the free space, so pos advances by what feed returns, not by piece.
        const std::size_t piece = std::min<std::size_t>(1 + random() % 300, stream.size() - pos);
        ASSERT_GT(piece, 0u);
        pos += feed(frames, Bytes(stream).subspan(pos, piece));
    }
    EXPECT_EQ(received, sent);
}

// ---- frames over loopback ---------------------------------------------------------------

class NetFrames : public testing::Test {
  protected:
    // Opens a listener on a free port, with the callback recording the port it tried, and connects
    // a RawPeer to it. accept is then polled until the connection appears: socket is the server
    // side under test, and peer sends and receives raw bytes.
    void SetUp() override {
        pelmsdl::initNet();
        listener = testnet::openOnFreePort([&](std::uint16_t p) {
            return (port = p, pelmsdl::TCPSocket::open(pelmsdl::server(p)));
        });
        peer = std::make_unique<testnet::RawPeer>(port);
        ASSERT_TRUE(
            testnet::waitUntil([&] { return (socket = listener.accept()).soc != nullptr; }));
    }
    // Both sockets are closed here; the peer is released by its unique_ptr.
    void TearDown() override {
        socket.close();
        listener.close();
    }

    std::uint16_t port = 0;
    pelmsdl::TCPSocket listener, socket;
    std::unique_ptr<testnet::RawPeer> peer;
};

TEST_F(NetFrames, SentFramesToTheByte) {
    sendMessage(socket, encodeMessage(ActionMessage(1, {1003, 100, -5})));
    // Each frame is a length byte (0x14 = 20) followed by the encoded payload, 21 bytes on the
    // wire.
    Vec expected{0x14};
    const auto payload = encodeMessage(ActionMessage(1, {1003, 100, -5}));
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(peer->receive(21), expected);

    sendMessage(socket, encodeMessage());
    EXPECT_EQ(peer->receive(5), (Vec{0x04, 0x00, 0x00, 0x03, 0xE9}));

    LobbyStateMessage state;
    state.lobbyState = zarvo::LobbyState::fresh();
    sendMessage(socket, encodeMessage(state));
    // A lobby state payload is 28 bytes, so its frame is 29 bytes and starts with 0x1C.
    const Vec frame = peer->receive(29);
    ASSERT_EQ(frame.size(), 29u);
    EXPECT_EQ(frame[0], 0x1C);

    // An empty payload still goes out as a frame, a single length byte of 0.
    sendMessage(socket, Vec{});
    EXPECT_EQ(peer->receive(1), (Vec{0}));
}

TEST_F(NetFrames, TwoFramesTogetherAreTwoReceives) {
    // Frames of 2, 0 and 3 bytes go out in one write, and each receiveMessage returns exactly one
    // of them, the empty one included.
    peer->send({2, 5, 6, 0, 3, 1, 2, 3});
    EXPECT_EQ(toVec(receiveMessage(socket)), (Vec{5, 6}));
    EXPECT_TRUE(receiveMessage(socket).empty());
    EXPECT_EQ(toVec(receiveMessage(socket)), (Vec{1, 2, 3}));
}

TEST_F(NetFrames, FrameInPiecesIsOneReceive) {
    // Length 255 followed by the bytes 0 to 254: the longest frame.
    Vec frame{255};
    for (int i = 0; i < 255; ++i) {
        frame.push_back(static_cast<std::uint8_t>(i));
    }
    std::thread sender([&] {
        // The cut points give pieces of 1, 1, 98, 154 and 2 bytes. The pause between sends spreads
        // them out, so receiveMessage must keep reading until all 255 payload bytes are in.
        const std::size_t cuts[] = {0, 1, 2, 100, 254, 256};
        for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
            peer->send(Vec(frame.begin() + cuts[i], frame.begin() + cuts[i + 1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const Vec got = toVec(receiveMessage(socket));
    // The thread is joined before any assertion, since a std::thread destroyed while still
    // joinable ends the program.
    sender.join();
    EXPECT_EQ(got, Vec(frame.begin() + 1, frame.end()));
}

TEST_F(NetFrames, PeerClosingMidFrameIsReported) {
    // The length byte promises 8 bytes, but only 2 arrive before the peer closes, so
    // receiveMessage throws ConnectionClosed rather than returning a short payload.
    peer->send({8, 0, 0});
    peer->close();
    EXPECT_THROW(receiveMessage(socket), ConnectionClosed);
}

} // namespace
