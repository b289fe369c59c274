/*
 * Takes a server connection from login through configuration to play, and closes it with a reason
 * when something fails. The owner calls update repeatedly; it flushes what is unsent, collects
 * finished background tasks and hands queued packets to the handler of the current phase. An
 * encryption request starts the session join as a task, and the reply goes out from a later
 * update, once that task is done. The phase decides what a packet id means, so each change of
 * phase has to happen exactly between the packets of the two phases. Failures meet in disconnect,
 * which reports the first reason only.
 */
#include "client/net/multiplayer_client.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "client/app/core/log.h"
#include "client/net/session_join.h"
#include "client/net/text_component.h"

namespace drovik::net {
namespace {

constexpr const char* kUnreadableEncryption = "the server's request for encryption cannot be read";
constexpr const char* kOnlineWithoutAccount =
    "this server checks accounts (online mode): start Drovik from the Drovik Launcher, which signs in with your "
    "Zuriredev account";
constexpr const char* kNoSecret = "the system cannot make a secret for the encryption";
constexpr const char* kNoEncryption = "the connection cannot be encrypted";
constexpr const char* kCodeOfConduct =
    "the server asks for the code of conduct to be accepted: Drovik cannot show it yet";
constexpr const char* kClosed = "the connection was closed";

template <class T>
bool isReady(const std::future<T>& future) {
    // Waiting for zero seconds only asks for the state. A future is no longer valid after get(),
    // so each result is taken once, and a task that was never started is not ready.
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const char* phaseWord(int32_t phase) {
    switch (phase) {
    case kPhaseLogin: return "login";
    case kPhaseConfiguration: return "configuration";
    default: return "play";
    }
}

// A VarInt length and that many bytes; a negative or too long length fails the reader.
std::vector<uint8_t> readLengthPrefixed(Reader& reader) {
    const auto length = static_cast<int32_t>(reader.readVarInt());
    // Checked before the copy below, which takes the bytes straight from the reader's buffer.
    if (!reader.ok || length < 0 || static_cast<uint64_t>(length) > reader.remaining()) {
        reader.ok = false;
        return {};
    }
    std::vector<uint8_t> out(reader.data + reader.pos, reader.data + reader.pos + length);
    reader.skip(static_cast<uint64_t>(length));
    return out;
}

void writeLengthPrefixed(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
    writeVarInt(out, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The play packets that may not wait behind a backlog, and the one after which the ids mean
// those of the configuration phase.
constexpr int32_t kPlayDisconnect = 32;
constexpr int32_t kPlayKeepAlive = 45;
constexpr int32_t kPlayStartConfiguration = 120;

Connection::Ahead playPacketAhead(int32_t id) {
    if (id == kPlayKeepAlive || id == kPlayDisconnect) return Connection::Ahead::Take;
    return id == kPlayStartConfiguration ? Connection::Ahead::Stop : Connection::Ahead::Leave;
}

}  // namespace

double steadyMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A kick without any text gets the general sentence, so the player never sees an empty reason.
std::string kickReason(const std::vector<TextSpan>& spans) {
    const std::string text = joinStrings(spans);
    return text.empty() ? std::string(kClosed) : "disconnected: " + text;
}

MultiplayerClient::MultiplayerClient(const BlockRegistry* blockRegistry) : blocks(blockRegistry) {}

MultiplayerClient::~MultiplayerClient() {
    // A task still running finishes its request in flight and makes no other; its result is
    // dropped. The futures' destruction then waits for that one request at most.
    taskWait->stop();
    close();
}

// The profile's name, when there is one, goes before `userName`. On failure the phase is closed
// and the reason is kept in `error` and `disconnectReason` alike; no handler is called.
bool MultiplayerClient::connect(const std::string& host, int port, const std::string& userName, std::string& error) {
    playerName = profileName.empty() ? userName : profileName;
    if (!connection.connect(host, port, error)) {
        phase = kPhaseClosed;
        disconnectReason = error;
        return false;
    }
    // An account id that is missing or does not parse is replaced by one derived from the name.
    if (accountUuid.empty() || !parseUuid(accountUuid, playerUuid)) playerUuid = nameDerivedUuid(playerName);
    // Both packets have the id 0, so their order alone tells the server which is which.
    connection.sendPacket(0, handshakePayload(host, port, 2));
    connection.sendPacket(0, loginStartPayload(playerName, playerUuid));
    phase = kPhaseLogin;
    return true;
}

// The first call wins: later ones find the phase closed and change neither the reason nor call the
// handler again. The phase is set before the callback, so a disconnect from inside the callback
// does nothing.
void MultiplayerClient::disconnect(const std::string& reason, RemoteHandler* handler) {
    if (phase == kPhaseClosed) return;
    disconnectReason = reason.empty() ? kClosed : reason;
    phase = kPhaseClosed;
    connection.close();
    if (handler && handler->onDisconnect) handler->onDisconnect(disconnectReason);
}

// Closes without a reason or a callback; a disconnect after it has no effect, as the phase is
// already closed.
void MultiplayerClient::close() {
    connection.close();
    phase = kPhaseClosed;
}

void MultiplayerClient::send(int32_t id, const std::vector<uint8_t>& payload) { connection.sendPacket(id, payload); }

void MultiplayerClient::sendClientInformation(int32_t packetId) { send(packetId, clientInformationPayload()); }

// Particles, alone (16) or as a counted list (17), need the client's tables, which Reader's own
// method is not given, and 41 is a profile. The other types go on to the reader.
bool MultiplayerClient::skipEntityDataValue(int32_t type, Reader& reader) {
    switch (type) {
    case 16: return reader.skipParticle(particleKinds, componentKinds);
    case 17: {
        const uint32_t count = reader.readVarInt();
        if (!reader.ok || count > 4096) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!reader.skipParticle(particleKinds, componentKinds)) return false;
        return reader.ok;
    }
    case 41: return reader.skipProfile();
    default: return reader.skipEntityDataValue(type);
    }
}

// Collects results without ever waiting. A failed join ends the connection, while failed chat keys
// are only logged and play goes on unsigned. Since get() rethrows what a task threw, it stands
// inside the try.
void MultiplayerClient::takeTaskResults(RemoteHandler& handler) {
    if (phase != kPhaseClosed && isReady(sessionJoin)) finishSessionJoin(handler);
    if (isReady(chatKeysTask)) {
        try {
            KeysResult result = chatKeysTask.get();
            if (result.ok) {
                chatKeys = std::move(result.keys);
                // Set after the keys are in place, because update acts on this flag.
                chatKeysReady = true;
            } else {
                log::logMessage("chat is not signed: %s\n", result.error.c_str());
            }
        } catch (const std::exception& e) {
            log::logMessage("chat is not signed: %s\n", e.what());
        } catch (...) {
            log::logMessage("chat is not signed: %s\n", "the task failed");
        }
    }
}

void MultiplayerClient::update(RemoteHandler& handler) {
    // What the server did not take yet goes first.
    connection.flush();
    takeTaskResults(handler);
    // The keys may be ready before or after play begins, so both conditions are tested at every
    // update.
    if (chatKeysReady && !chatSessionSent && phase == kPhasePlay) sendChatSession();
    if (phase == kPhaseClosed) return;
    ReceivedPacket packet;
    const double start = packetClock();
    bool left = false;
    for (int handled = 0; connection.poll(packet);) {
        handlePacket(packet, handler);
        if (phase == kPhaseClosed) return;
        // Whichever limit is reached first ends the loop. The clock is read after a packet, so
        // even a slow one is finished and every update makes progress. `left` stays false when the
        // queue ran dry by itself.
        if (++handled == kPacketsPerUpdate || packetClock() - start >= kPacketMilliseconds) {
            left = connection.queuedBytes() > 0;
            break;
        }
    }
    // A backlog of chat lines or chunks never keeps the server's keep-alives unanswered or its
    // kick unseen: those behind it are handled now, ahead of it.
    if (left && phase == kPhasePlay) {
        std::vector<ReceivedPacket> ahead;
        // The ids that playPacketAhead looks for have their meaning in the play phase only, hence
        // the test of the phase above.
        connection.takeAhead(playPacketAhead, kLookAhead, kAheadPerUpdate, ahead);
        for (ReceivedPacket& urgent : ahead) {
            handlePacket(urgent, handler);
            if (phase == kPhaseClosed) return;
        }
    }
    // The reader queues a stream's last packets before it clears the open flag, so once the flag
    // is down an empty queue stays empty.
    if (!connection.isOpen() && connection.queuedBytes() == 0) {
        // Reached only with an empty queue, so a kick still waiting there has been handled first
        // and its own reason is the one kept.
        const std::string error = connection.lastError();
        disconnect(error.empty() ? kClosed : error, &handler);
    }
}

void MultiplayerClient::handlePacket(ReceivedPacket& packet, RemoteHandler& handler) {
    // Copied because a handler may change the phase; the message below then still names the one in
    // which the packet arrived.
    const int32_t packetPhase = phase;
    try {
        if (packetTestHook) packetTestHook(packet);
        switch (packetPhase) {
        case kPhaseLogin: handleLoginPacket(packet, handler); break;
        case kPhaseConfiguration: handleConfigurationPacket(packet, handler); break;
        case kPhasePlay: handlePlayPacket(packet, handler); break;
        default: break;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[drovik] packet %d of the %s phase threw: %s\n", packet.id, phaseWord(packetPhase), e.what());
        disconnect("Drovik could not deal with a packet from the server (number " + std::to_string(packet.id) + " in the " +
                       phaseWord(packetPhase) + " phase: " + e.what() + ")",
                   &handler);
    }
}

void MultiplayerClient::handleLoginPacket(ReceivedPacket& packet, RemoteHandler& handler) {
    Reader reader(packet.payload.data(), packet.payload.size());
    switch (packet.id) {
    // In this phase the reason is a string, whereas configuration reads a text component.
    case 0: disconnect(disconnectReasonText(reader.readString()), &handler); break;
    case 1: startEncryption(reader, handler); break;
    case 2: {
        // The id and the name the server settled on replace those sent by connect. Bytes missing
        // from a short payload become 0.
        playerUuid = {};
        for (auto& byte : playerUuid) byte = reader.remaining() ? reader.readByte() : 0;
        playerName = reader.readString();
        // The acknowledgement is the last packet of the login phase. The ids 0 and 2 sent after it
        // belong to configuration, so they must not go ahead of it.
        send(3, {});
        phase = kPhaseConfiguration;
        sendClientInformation(0);
        std::vector<uint8_t> brand;
        writeString(brand, "zuriredev:brand");
        writeString(brand, "drovik");
        send(2, brand);
        break;
    }
    default: break;
    }
}

// Checks the request, makes the secret and starts the tasks, but sends no answer:
// finishSessionJoin does that later. The key, the token and the secret are therefore kept in
// members.
void MultiplayerClient::startEncryption(Reader& reader, RemoteHandler& handler) {
    const std::string serverId = reader.readString();
    serverPublicKey = readLengthPrefixed(reader);
    verifyToken = readLengthPrefixed(reader);
    // The flag for the account check has to be present; a request that ends before it counts as
    // unreadable.
    const bool hadFlag = reader.ok && reader.remaining() > 0;
    const bool authenticate = hadFlag && reader.readByte() != 0;
    if (!hadFlag || !reader.ok || serverPublicKey.empty()) {
        disconnect(kUnreadableEncryption, &handler);
        return;
    }
    if (authenticate && accessToken.empty()) {
        disconnect(kOnlineWithoutAccount, &handler);
        return;
    }
    // An unset or failing source ends the connection, since the array would otherwise keep
    // whatever it held before.
    if (!secretSource || !secretSource(sharedSecret.data(), static_cast<int>(sharedSecret.size()))) {
        disconnect(kNoSecret, &handler);
        return;
    }
    // The hash covers the secret and the server's key, which ties the join to this one connection.
    const std::string hash =
        serverIdHash(serverId, std::vector<uint8_t>(sharedSecret.begin(), sharedSecret.end()), serverPublicKey);
    SessionJoinInputs inputs;
    inputs.authenticate = authenticate;
    inputs.skipJoin = sessionJoinSkipped();
    inputs.accessToken = accessToken;
    inputs.accountId = accountUuid;
    inputs.serverIdHash = hash;
    // Started without authentication too, so that the answer always takes the same way through
    // finishSessionJoin.
    sessionJoin = startSessionJoin(std::move(inputs), taskWait);
    if (authenticate && !accessToken.empty()) chatKeysTask = startChatKeys(accessToken, accountUuid, taskWait);
}

// An empty text from the task means success; only then are the secret and the server's token
// encrypted with its public key and sent back.
void MultiplayerClient::finishSessionJoin(RemoteHandler& handler) {
    std::string failure;
    try {
        failure = sessionJoin.get();
    } catch (const std::exception& e) {
        failure = e.what();
        // An exception with an empty message would otherwise pass for success.
        if (failure.empty()) failure = "the session join failed";
    } catch (...) {
        failure = "the session join failed";
    }
    if (!failure.empty()) {
        disconnect(failure, &handler);
        return;
    }
    std::vector<uint8_t> secret(sharedSecret.begin(), sharedSecret.end()), encryptedSecret, encryptedToken;
    std::string error;
    if (!rsaEncrypt(serverPublicKey, secret, encryptedSecret, error) ||
        !rsaEncrypt(serverPublicKey, verifyToken, encryptedToken, error)) {
        disconnect(error, &handler);
        return;
    }
    std::vector<uint8_t> payload;
    writeLengthPrefixed(payload, encryptedSecret);
    writeLengthPrefixed(payload, encryptedToken);
    // The answer and the secret go in together: the server learns the secret from this packet, so
    // the packet itself must leave unencrypted and everything after it encrypted.
    if (!connection.enableEncryption(1, payload, sharedSecret.data())) disconnect(kNoEncryption, &handler);
}

void MultiplayerClient::handleConfigurationPacket(ReceivedPacket& packet, RemoteHandler& handler) {
    Reader reader(packet.payload.data(), packet.payload.size());
    switch (packet.id) {
    case 2: disconnect(kickReason(reader.readTextComponent()), &handler); break;
    case 3:
        // The acknowledgement still belongs to configuration; from the next packet on, ids are
        // read as those of play.
        send(3, {});
        phase = kPhasePlay;
        break;
    case 4: {
        // The number goes back unchanged.
        const uint64_t id = reader.readLong();
        std::vector<uint8_t> payload;
        writeLong(payload, id);
        send(4, payload);
        break;
    }
    case 5: {
        const uint32_t id = reader.readInt();
        std::vector<uint8_t> payload;
        writeInt(payload, id);
        send(5, payload);
        break;
    }
    case 7: readRegistryData(reader); break;
    case 15: {
        std::vector<uint8_t> payload;
        // The answer is a lone 0 whatever the packet held; its payload is not read.
        writeVarInt(payload, 0);
        send(7, payload);
        break;
    }
    case 20: disconnect(kCodeOfConduct, &handler); break;
    default: break;
    }
}

// Keeps three registries and reads through the others without storing them. A registry that
// arrives again replaces its list. The entries stay in wire order, so an index in a list is the
// entry's position in the registry.
void MultiplayerClient::readRegistryData(Reader& reader) {
    const std::string registry = reader.readString();
    const uint32_t count = reader.readVarInt();
    if (!reader.ok) return;
    enum class Kind { Other, Painting, Enchantment, Biome } kind = Kind::Other;
    if (registry == "zuriredev:painting_variant") {
        kind = Kind::Painting;
        paintingVariants.clear();
    } else if (registry == "zuriredev:enchantment") {
        kind = Kind::Enchantment;
        enchantmentNames.clear();
    } else if (registry == "zuriredev:worldgen/biome") {
        kind = Kind::Biome;
        biomeIds.clear();
    }
    // Each entry takes at least two bytes, so a forged count ends with the payload.
    for (uint32_t i = 0; i < count && reader.ok; ++i) {
        std::string id = reader.readString();
        if (!reader.ok) break;
        if (kind == Kind::Enchantment) enchantmentNames.push_back(id);
        // Without a lookup the entry still gets a 0, because leaving it out would shift every
        // later index.
        if (kind == Kind::Biome) biomeIds.push_back(biomeIdOf ? biomeIdOf(id) : int16_t{0});
        if (reader.remaining() == 0) {
            reader.ok = false;
            break;
        }
        NbtTag data;
        const bool hasData = reader.readByte() != 0;
        if (hasData) data = reader.readNbt();
        if (!reader.ok) break;
        if (kind == Kind::Painting) {
            PaintingVariant variant;
            // An entry without data still makes a variant, from the defaults: an empty asset id
            // and a size of 1 by 1.
            variant.assetId = data.getString("asset_id", "");
            variant.width = static_cast<int32_t>(data.getLong("width", 1));
            variant.height = static_cast<int32_t>(data.getLong("height", 1));
            paintingVariants.push_back(std::move(variant));
        }
    }
}

}  // namespace drovik::net
