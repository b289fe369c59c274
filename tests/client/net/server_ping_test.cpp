// The status ping against python status servers on 127.0.0.1: the conversation's bytes, the
// published states, SRV look-ups through an injected resolver (no test asks a real DNS server),
// the five network slots, cancelling, and the status JSON's rules.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "client/app/core/text.h"
#include "client/net/server_ping.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using json = nlohmann::json;
using net::testing::ScriptServer;

// The network of every ping test: SRV answers from a table, names resolved only when they are
// literal addresses; every query is recorded.
struct FakeNetwork {
    // Guards the three containers below. The callbacks run on ping threads while the test thread
    // reads what they recorded.
    std::mutex mutex;
    std::vector<std::string> srvQueries;
    std::vector<std::string> resolved;
    // Keyed by the full query name. A name with no entry stands for a failed query, which differs
    // from an entry with an empty list of records.
    std::map<std::string, std::vector<platform::SrvRecord>> srv;

    // The callbacks hold this, so the object must outlive every ping that may still use them.
    // Tests with slow or silent servers pass a longer socket timeout.
    void install(int socketTimeoutMs = 1500) {
        PingNetwork n;
        n.querySrv = [this](const std::string& name) -> std::optional<std::vector<platform::SrvRecord>> {
            std::lock_guard lock(mutex);
            // Recorded before the table is searched, so failed queries are counted too.
            srvQueries.push_back(name);
            auto it = srv.find(name);
            if (it == srv.end()) return std::nullopt;
            return it->second;
        };
        n.resolve = [this](const std::string& host, int port, std::vector<platform::SocketAddress>& out) {
            {
                // The lock covers the record alone and is released before the address is resolved.
                std::lock_guard lock(mutex);
                resolved.push_back(host + " " + std::to_string(port));
            }
            unsigned char buffer[16];
            // inet_pton accepts numeric addresses and no names, so "play.test" ends here without a
            // DNS request. Sixteen bytes hold either an IPv4 or an IPv6 address.
            const bool literal = ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
            return literal && platform::resolveStream(host, port, out);
        };
        n.connectTimeoutMs = 2000;
        n.socketTimeoutMs = socketTimeoutMs;
        setPingNetwork(std::move(n));
    }
    // Returns a copy made under the lock, so a test can compare it while ping threads go on
    // appending.
    std::vector<std::string> queries() {
        std::lock_guard lock(mutex);
        return srvQueries;
    }
    std::vector<std::string> resolves() {
        std::lock_guard lock(mutex);
        return resolved;
    }
};

// Pings outlive a test (their threads are detached): the fake lives as long as the program.
FakeNetwork& fakeNetwork() {
    // Deliberately not deleted: a static object would be destroyed at program exit, when a
    // detached ping thread could still call into it.
    static FakeNetwork* network = new FakeNetwork;
    return *network;
}

class Ping : public ::testing::Test {
protected:
    FakeNetwork& network = fakeNetwork();
    void SetUp() override {
        {
            // A ping from an earlier test may still be running, so even the clearing needs the
            // lock.
            std::lock_guard lock(network.mutex);
            network.srvQueries.clear();
            network.resolved.clear();
            network.srv.clear();
        }
        // Also restores the default timeouts after a test that installed longer ones.
        network.install();
    }
};

// Polls every 5 ms until the state leaves Pinging. At the deadline it returns the snapshot as it
// is, so a stuck ping shows up as a failed state check and not as a hang.
PingSnapshot waitDone(const ServerPing& ping, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        PingSnapshot s = ping.snapshot();
        if (s.state != PingState::Pinging || std::chrono::steady_clock::now() >= deadline) return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Picks the log records that have the given key. Lines that are not JSON objects are skipped, so
// other output in the log does no harm.
std::vector<json> records(const ScriptServer& server, const char* key) {
    std::vector<json> out;
    for (const auto& line : server.logLines()) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.contains(key)) out.push_back(std::move(j));
    }
    return out;
}

// Waits for at least count records. The log covers the server's whole life, so a test that reuses
// a server must add the earlier connections to count.
bool waitRecords(const ScriptServer& server, const char* key, size_t count, int timeoutMs = 10000) {
    return server.waitFor([&](const std::vector<std::string>&) { return records(server, key).size() >= count; }, timeoutMs);
}

// Holds ten players online but three sample entries, which leaves seven unlisted. The second entry
// keeps its place in the sample but is expected with an empty name.
const std::string kFullStatus = R"({"description":{"text":"Hello ","extra":[{"text":"world","color":"red"}]},
 "version":{"name":"26.3","protocol":777},
 "players":{"max":20,"online":10,"sample":[{"id":"0c0e9f6d-6a2b-4b8e-9d6e-2b8f3a5c1d00","name":"Ann"},
   {"id":"00000000-0000-0000-0000-000000000000","name":"Anonymous Player"},{"id":"x","name":"Bo"}]},
 "favicon":"data:image/png;base64,iVBORw0KGgo="})";

TEST_F(Ping, AFullConversation) {
    ScriptServer server("status_server.py", {"--status", kFullStatus});
    ASSERT_TRUE(server.started()) << server.error();
    const auto ping = ServerPing::start("127.0.0.1:" + std::to_string(server.port()));
    const PingSnapshot s = waitDone(*ping);
    EXPECT_EQ(s.state, PingState::Online);
    EXPECT_EQ(s.message, PingMessage::None);
    // The text and its "extra" child become two runs in reading order. The size check is fatal
    // because both are indexed next.
    ASSERT_EQ(s.description.size(), 2u);
    EXPECT_EQ(s.description[0].text, "Hello ");
    EXPECT_EQ(s.description[1].text, "world");
    EXPECT_TRUE(s.hasPlayers);
    EXPECT_EQ(s.online, 10);
    EXPECT_EQ(s.max, 20);
    EXPECT_EQ(s.sample, (std::vector<std::string>{"Ann", "", "Bo"}));
    EXPECT_EQ(s.unlisted, 7);
    EXPECT_EQ(s.versionName, "26.3");
    EXPECT_FALSE(s.noVersion);
    EXPECT_EQ(s.protocol, 777);
    EXPECT_GE(s.pingMs, 0);
    // The favicon is stored as the decoded bytes without the data URL prefix. These eight are the
    // PNG signature.
    EXPECT_EQ(s.favicon, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // The revision starts at 0 and rises with each publication: once when the status is parsed and
    // once with the final outcome.
    EXPECT_EQ(s.revision, 2u);
    // No SRV look-up for a literal with a port.
    EXPECT_TRUE(network.queries().empty());

    // The ping can be done before the server has logged the connection, so the record has to be
    // waited for.
    ASSERT_TRUE(waitRecords(server, "conn", 1));
    const json conn = records(server, "conn")[0];
    const std::string received = conn["received"];
    // The handshake (777 as 89 06, the host as given, the port high byte first, state 1), the
    // status request 01 00, then the ping 09 01 and its eight bytes.
    std::vector<uint8_t> handshake = {0x00, 0x89, 0x06, 9};
    // The 9 that ends the initial bytes is the length of this host text. The 777 before it is a
    // VarInt: 777 is 6 * 128 + 9, so the low seven bits with the continuation bit give 89, then
    // 06.
    for (char c : std::string("127.0.0.1")) handshake.push_back(static_cast<uint8_t>(c));
    handshake.push_back(static_cast<uint8_t>(server.port() >> 8));
    // The cast keeps the low eight bits. Port 25565, for example, is 63DD in hex and goes out as
    // 63 and then DD.
    handshake.push_back(static_cast<uint8_t>(server.port()));
    handshake.push_back(0x01);
    // The handshake payload is 16 bytes: one for the id, two for the protocol, ten for the host
    // with its length, two for the port and one for the state. In "0901" the 9 counts the id and
    // the eight bytes that follow.
    const std::string expected = net::testing::toHex(lengthPrefixed(handshake)) + "0100" + "0901";
    // The last 16 hex digits are the eight bytes of the ping. Their number is checked here but not
    // their value.
    ASSERT_EQ(received.size(), expected.size() + 16);
    EXPECT_EQ(received.substr(0, expected.size()), expected);
    EXPECT_TRUE(conn["ping"]);
}

TEST_F(Ping, AddressesAndTheSrvLookUp) {
    // An empty address ends at once without traffic.
    auto empty = ServerPing::start("");
    PingSnapshot s = waitDone(*empty);
    EXPECT_EQ(s.state, PingState::Unreachable);
    EXPECT_EQ(s.message, PingMessage::CannotResolve);
    // One publication, the failure itself, since no status was ever parsed.
    EXPECT_EQ(s.revision, 1u);
    EXPECT_TRUE(network.queries().empty());
    EXPECT_TRUE(network.resolves().empty());

    ScriptServer server("status_server.py", {"--status", R"({"version":{"name":"x","protocol":777}})"});
    ASSERT_TRUE(server.started()) << server.error();
    // Records that must lose point at this port, so Online proves that the right one was picked.
    // The priority 5 record loses in spite of its weight of 100, and of the two with priority 1,
    // weight 9 beats weight 1.
    const int closed = net::testing::closedPort();
    // The lowest priority wins, then the highest weight; the trailing dot goes.
    network.srv["_zuriredev._tcp.play.test"] = {
        {5, 100, closed, "127.0.0.1"}, {1, 1, closed, "127.0.0.1."}, {1, 9, server.port(), "127.0.0.1."}, {0, 50, 1, ""}};
    // A written default port counts the same as none, so both forms ask for the SRV record.
    for (const std::string address : {"play.test", "play.test:25565"}) {
        SCOPED_TRACE(address);
        // The temporary pointer lives until the end of the full expression, which keeps the ping
        // alive while waitDone polls it.
        s = waitDone(*ServerPing::start(address));
        EXPECT_EQ(s.state, PingState::Online);
    }
    // One query for each ping: the second one asks again and does not reuse the first answer.
    EXPECT_EQ(network.queries(), (std::vector<std::string>{"_zuriredev._tcp.play.test", "_zuriredev._tcp.play.test"}));
    ASSERT_TRUE(waitRecords(server, "conn", 2));
    for (const json& conn : records(server, "conn")) {
        // The handshake keeps the typed host and the default port.
        EXPECT_EQ(conn["handshake"]["host"], "play.test");
        EXPECT_EQ(conn["handshake"]["port"], 25565);
        EXPECT_EQ(conn["handshake"]["protocol"], 777);
        EXPECT_EQ(conn["handshake"]["state"], 1);
    }
    // Another port, and literal addresses: no look-up.
    const std::vector<std::string> resolvesBefore = network.resolves();
    // The name fails because the fake resolves literals alone. The three literals are tried on
    // port 25565 of this machine, so the test needs that port to be free.
    for (const std::string address : {"play.test:25566", "127.0.0.1", "[::1]", "::1"}) {
        s = waitDone(*ServerPing::start(address));
        EXPECT_EQ(s.state, PingState::Unreachable) << address;
    }
    // Still the two queries from the loop before.
    EXPECT_EQ(network.queries().size(), 2u);
    // A name whose SRV query fails is resolved itself (and here it does not resolve).
    s = waitDone(*ServerPing::start("nosrv.test"));
    EXPECT_EQ(s.message, PingMessage::CannotResolve);
    EXPECT_EQ(network.queries().back(), "_zuriredev._tcp.nosrv.test");
    // The fallback uses the host as typed with the default port.
    EXPECT_EQ(network.resolves().back(), "nosrv.test 25565");
    // A port nothing listens on.
    s = waitDone(*ServerPing::start("127.0.0.1:" + std::to_string(closed)));
    EXPECT_EQ(s.state, PingState::Unreachable);
    // The address was resolved this time, so the message differs from the one for a name that
    // cannot be found.
    EXPECT_EQ(s.message, PingMessage::CannotConnect);
}

TEST_F(Ping, ServersThatFailTheConversation) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        PingState state;
        bool described;   // the status was parsed before the failure
    };
    std::string exact = R"({"description":"x"})";
    // The position size() - 2 is just before the closing quote and brace. Adding the limit minus
    // the current length there gives a valid JSON text of exactly kMaxStatusJson bytes.
    exact.insert(exact.size() - 2, kMaxStatusJson - exact.size(), 'y');
    ASSERT_EQ(exact.size(), static_cast<size_t>(kMaxStatusJson));
    // Raw answers: a JSON text one byte past its limit in a packet within its own, and a packet
    // past its limit.
    // (Given in a file: a long argument does not fit on a command line.)
    const auto rawStatus = [](size_t jsonLength, size_t packetExtra) {
        std::vector<uint8_t> payload = {0x00};
        appendVarInt(payload, static_cast<int32_t>(jsonLength));
        // Fills the packet with spaces. With a JSON length of 10 and kMaxStatusPacket extra, the
        // payload is 12 bytes past the limit: one for the id, one for the length and ten for the
        // text.
        payload.resize(payload.size() + jsonLength + packetExtra, ' ');
        // Gives each raw file its own folder, so preparing the second case leaves the file of the
        // first alone.
        static int serial = 0;
        const auto file = kit::freshFolder("ping-raw-" + std::to_string(serial++)) / "raw.hex";
        kit::writeTextFile(file, net::testing::toHex(lengthPrefixed(payload)));
        return file.string();
    };
    const Case cases[] = {
        {"silent", {"--mode", "silent"}, PingState::Unreachable, false},
        {"closing", {"--mode", "close"}, PingState::Unreachable, false},
        {"no pong", {"--mode", "no_pong", "--status", R"({"description":"kept","players":{"max":5,"online":2}})"},
         PingState::Unreachable, true},
        {"no version", {"--status", R"({"description":"old"})"}, PingState::Incompatible, true},
        {"other protocol", {"--status", R"({"version":{"name":"1","protocol":47}})"}, PingState::Incompatible, true},
        {"json at its limit", {"--status", exact}, PingState::Incompatible, true},
        {"json past its limit", {"--mode", "raw", "--raw-file", rawStatus(kMaxStatusJson + 1, 0)}, PingState::Unreachable, false},
        {"packet past its limit", {"--mode", "raw", "--raw-file", rawStatus(10, kMaxStatusPacket)}, PingState::Unreachable, false},
        {"not an object", {"--status", "[1,2]"}, PingState::Unreachable, false},
        {"wrong packet id", {"--mode", "raw", "--raw", "020500"}, PingState::Unreachable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server("status_server.py", c.arguments);
        ASSERT_TRUE(server.started()) << server.error();
        const PingSnapshot s = waitDone(*ServerPing::start("127.0.0.1:" + std::to_string(server.port())));
        EXPECT_EQ(s.state, c.state);
        // An incompatible server did answer, so it carries no error message. CannotConnect goes
        // with Unreachable, even when the connection was made and the conversation then failed.
        EXPECT_EQ(s.message, c.state == PingState::Unreachable ? PingMessage::CannotConnect : PingMessage::None);
        // A parsed status is published first and the outcome second, which makes 2. A failure
        // before that publishes the outcome alone.
        EXPECT_EQ(s.revision, c.described ? 2u : 1u);
        // The status arrived before the missing pong, so its fields must survive the change to
        // Unreachable.
        if (std::string(c.name) == "no pong") {
            ASSERT_EQ(s.description.size(), 1u);
            EXPECT_EQ(s.description[0].text, "kept");
            EXPECT_EQ(s.online, 2);
        }
        if (std::string(c.name) == "no version") {
            EXPECT_TRUE(s.noVersion);
            // A missing version leaves the protocol at 0, which is not 777, and so the ping ends
            // as Incompatible.
            EXPECT_EQ(s.protocol, 0);
        }
    }
}

TEST_F(Ping, FiveSlotsAndCancelling) {
    // The server delays by 1200 ms, which would leave little room under the default socket timeout
    // of 1500 ms.
    network.install(10000);
    ScriptServer server("status_server.py", {"--status", R"({"version":{"name":"x","protocol":777}})", "--delay-ms", "1200"});
    ASSERT_TRUE(server.started()) << server.error();
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    std::vector<std::shared_ptr<ServerPing>> pings;
    for (int i = 0; i < 6; ++i) pings.push_back(ServerPing::start(address));
    // Five converse while the sixth waits for a slot.
    ASSERT_TRUE(waitRecords(server, "open", 5));
    // Gives the sixth ping time to connect if the limit did not hold. The pause must stay well
    // under the server's delay, or a slot would become free and the sixth would rightly get in.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(records(server, "open").size(), 5u);
    for (const auto& ping : pings) EXPECT_EQ(ping->snapshot().state, PingState::Pinging);
    for (const auto& ping : pings) EXPECT_EQ(waitDone(*ping).state, PingState::Online);
    EXPECT_EQ(records(server, "open").size(), 6u);  // the sixth talks once a slot is free

    // Cancelled while it waits for a slot: never reaches the network.
    std::vector<std::shared_ptr<ServerPing>> busy;
    for (int i = 0; i < 5; ++i) busy.push_back(ServerPing::start(address));
    // Six connections from the first part plus these five.
    ASSERT_TRUE(waitRecords(server, "open", 11));
    auto late = ServerPing::start(address);
    late->cancel();
    // A second cancel must be harmless.
    late->cancel();
    for (const auto& ping : busy) EXPECT_EQ(waitDone(*ping).state, PingState::Online);
    // The slots are free again by now, so a ping that ignored its cancel would connect within this
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(records(server, "open").size(), 11u);
    // A cancelled ping publishes nothing and stays in its first state. Calling waitDone on it
    // would run to the deadline.
    EXPECT_EQ(late->snapshot().revision, 0u);
    EXPECT_EQ(late->snapshot().message, PingMessage::Pinging);
}

TEST_F(Ping, CancelWhileConversing) {
    // The timeout is far above the 3 seconds allowed below, so a quick end can come from the
    // cancel but not from the timeout.
    network.install(30000);
    ScriptServer server("status_server.py", {"--mode", "silent"});
    ASSERT_TRUE(server.started()) << server.error();
    auto ping = ServerPing::start("127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(waitRecords(server, "open", 1));
    // The connection is logged as open before the ping has sent its request and begun to wait, so
    // it gets a moment to reach the receive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    ping->cancel();
    // The shutdown wakes the blocked receive: the server sees the connection end at once.
    ASSERT_TRUE(waitRecords(server, "conn", 1, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Leaves the ping's thread time to unwind, since a wrongly published failure could arrive
    // after the server saw the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ping->snapshot().revision, 0u);
    EXPECT_EQ(ping->snapshot().state, PingState::Pinging);
}

TEST(PingStatus, JsonRules) {
    struct Case {
        const char* json;
        bool hasPlayers;
        int online;
        size_t sample;
        int unlisted;
        size_t favicon;
        int protocol;
    };
    const Case cases[] = {
        {R"({"players":{"max":5,"online":2,"sample":[{"id":"a","name":"x"},{"id":"b","name":"y"},{"id":"c","name":"z"}]}})",
         true, 2, 3, 0, 0, 0},
        {R"({"players":{"max":5,"online":10.0,"sample":[{"id":"a","name":"x"}]}})", false, 0, 0, 0, 0, 0},
        {R"({"players":{"max":5,"online":3,"sample":[1,{"id":2,"name":"x"},{"name":"y"},{"id":"a","name":"z"}]}})", true, 3, 1, 2,
         0, 0},
        {R"({"favicon":"data:image/jpeg;base64,AAAA"})", false, 0, 0, 0, 0, 0},
        {R"({"favicon":"data:image/png;base64,!!!"})", false, 0, 0, 0, 0, 0},
        {R"({"favicon":"data:image/png;base64,"})", false, 0, 0, 0, 0, 0},
        {R"({"favicon":"data:image/png;base64,AAAA"})", false, 0, 0, 0, 3, 0},
        {R"({"version":{"name":5,"protocol":777.0}})", false, 0, 0, 0, 0, 0},
        {R"({"version":{"protocol":777}})", false, 0, 0, 0, 0, 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        PingSnapshot s;
        // Old values are put in first, so rows without a sample or favicon prove that parsing
        // clears them.
        s.sample = {"old"};
        s.favicon = {1};
        parseServerStatus(json::parse(c.json), s);
        EXPECT_EQ(s.message, PingMessage::None);
        EXPECT_EQ(s.hasPlayers, c.hasPlayers);
        EXPECT_EQ(s.online, c.online);
        // An entry counts when both its id and its name are strings. In the third row the bare
        // number, the numeric id and the missing id fall out, which leaves one of four.
        EXPECT_EQ(s.sample.size(), c.sample);
        // Online minus the accepted entries, but not below zero: 3 - 1 gives 2, while two online
        // with three listed gives 0. The row with 10.0 online loses its whole players part because
        // the count must be an integer.
        EXPECT_EQ(s.unlisted, c.unlisted);
        // The row that passes has the PNG prefix and four base64 characters, which decode to three
        // bytes. Another image type, bad characters or no data leave the favicon empty.
        EXPECT_EQ(s.favicon.size(), c.favicon);
        // The protocol must be an integer as well, so 777.0 reads as 0. A version without a name
        // still gives its protocol.
        EXPECT_EQ(s.protocol, c.protocol);
    }
    // A description may also be a plain string instead of an object, and must still give at least
    // one run of text.
    PingSnapshot plain;
    parseServerStatus(json::parse(R"({"description":"§aGreen"})"), plain);
    EXPECT_TRUE(plain.noVersion);
    ASSERT_FALSE(plain.description.empty());
}

TEST(PingStatus, PacketsFromMemory) {
    const auto from = [](std::vector<uint8_t> bytes) {
        size_t pos = 0;
        // The reader works on its own copy of the bytes and position, hence the mutable lambda. It
        // follows the habit of recv: it returns how many bytes it gave, possibly fewer than asked,
        // and 0 once the data has ended.
        return readStatusPacket([bytes, pos](uint8_t* data, size_t size) mutable -> long {
            if (pos >= bytes.size()) return 0;
            const size_t n = std::min(size, bytes.size() - pos);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, data);
            pos += n;
            return static_cast<long>(n);
        });
    };
    // The length of 3 counts the id and the two bytes after it, so the payload comes back without
    // the id.
    auto p = from({0x03, 0x01, 0xAA, 0xBB});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, 1);
    EXPECT_EQ(p->second, (std::vector<uint8_t>{0xAA, 0xBB}));
    p = from({0x01, 0x00});
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->second.empty());
    EXPECT_FALSE(from({0x00}));                                // length 0
    EXPECT_FALSE(from({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}));  // a sixth length byte
    EXPECT_FALSE(from({0x02, 0x01}));                          // cut short
    EXPECT_FALSE(from({0x01, 0x80}));                          // the id runs past the packet
    EXPECT_FALSE(from({0x91, 0x80, 0x06}));                    // 98321
    // The first byte gives 16, the second 0 and the third 6 * 16384 = 98304, which add up to
    // 98320.
    std::vector<uint8_t> largest = {0x90, 0x80, 0x06};         // 98320
    // The three length bytes are not part of the length they state, so they come on top of the
    // limit. The first zero after them is the packet id.
    largest.resize(3 + kMaxStatusPacket, 0);
    EXPECT_TRUE(from(largest));
    // The JSON length inside the payload.
    EXPECT_EQ(statusJsonOf({0x02, '{', '}', 'x'}), "{}");
    // Three bytes are announced and two follow, so there is no result. In the check above, bytes
    // after the announced length are simply left out.
    EXPECT_FALSE(statusJsonOf({0x03, '{', '}'}));
    // This VarInt has all 32 bits set, which is -1 as a signed number, and a negative length must
    // be refused.
    EXPECT_FALSE(statusJsonOf({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

}  // namespace
}  // namespace drovik
