// MD5 and SHA-256 against the published vectors, OpenSSL's libcrypto and python's hashlib, and the
// seeds derived from them.
#include "client/worldgen/digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"

namespace drovik::worldgen {
namespace {

// The view is built from the array's address and N, so a zero byte inside a digest does not cut it
// short; N is deduced as 16 for MD5 and 32 for SHA-256.
template <size_t N>
std::string hexOf(const std::array<uint8_t, N>& digest) {
    return oracle::hex(std::string_view(reinterpret_cast<const char*>(digest.data()), N));
}

// Pointer and size both come from the view, so NUL bytes inside the input are hashed like any
// others.
std::string md5Hex(std::string_view s) { return hexOf(md5(s.data(), s.size())); }
std::string sha256Hex(std::string_view s) { return hexOf(sha256(s.data(), s.size())); }

// EVP_Digest reports how many bytes it wrote through length, and only that part of the
// EVP_MAX_MD_SIZE buffer is turned into hex. The check is an EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::string opensslHex(const EVP_MD* type, const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out, &length, type, nullptr), 1);
    return oracle::hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

// Pseudo-random buffers of every length from 0 to 300, then a few long ones: every tail length
// (the 55/56 and 63/64 padding boundaries among them) and many whole blocks.
std::vector<std::string> digestInputs() {
    // The C++ standard fixes the output of mt19937 for a given seed, so each run tests the same
    // bytes. One draw is spent per byte, so adding or reordering lengths changes the contents of
    // every later buffer.
    std::mt19937 random(20240917);
    std::vector<std::string> inputs;
    inputs.emplace_back();
    for (size_t n = 1; n <= 300; ++n) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(random() & 0xFF);
        inputs.push_back(s);
    }
    // In 64-byte blocks these are 15 blocks and 40 bytes, 63 blocks and 63 bytes, 64 blocks
    // exactly, and 1024 blocks and 63 bytes.
    for (size_t n : {1000u, 4095u, 4096u, 65599u}) {
        std::string s(n, '\0');
        for (auto& c : s) c = static_cast<char>(random() & 0xFF);
        inputs.push_back(s);
    }
    return inputs;
}

TEST(Digests, PublishedVectors) {
    // RFC 1321, appendix A.5.
    const std::pair<const char*, const char*> md5Vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, expected] : md5Vectors) EXPECT_EQ(md5Hex(input), expected) << '"' << input << '"';

    // FIPS 180-4 examples (one block, two blocks) and the empty message.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The message is 56 bytes long, so the padding byte and the 8-byte length no longer fit beside
    // it in the first block.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1000000 is 15625 * 64, so the last block holds nothing but padding and the length of 8000000
    // bits, a value too large for 16 bits.
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha256Hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(md5Hex(million), "7707d6ae4e027c70eea2a935c2296f21");
}

// Padding takes at least 9 bytes, one marker and eight of length: 55 + 9 = 64 fills a block
// exactly, while 56 + 9 = 65 spills over. At 64 bytes the data fills its own block and the second
// holds padding alone.
TEST(Digests, TailLengthsAroundThePaddingBoundary) {
    // 55 bytes fit one final block with the length; 56 and 64 need a second one.
    const std::pair<size_t, std::pair<const char*, const char*>> cases[] = {
        {55, {"ef1772b6dff9a122358552954ad0df65",
              "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"}},
        {56, {"3b0c8ac703f828b04c6c197006d17218",
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"}},
        {64, {"014842d480b571495a4a0363793f7367",
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"}},
    };
    for (const auto& [n, digests] : cases) {
        const std::string input(n, 'a');
        EXPECT_EQ(md5Hex(input), digests.first) << n << " bytes";
        EXPECT_EQ(sha256Hex(input), digests.second) << n << " bytes";
    }
}

TEST(Digests, AgreeWithOpenSslAndHashlibOnEveryTailLength) {
    const auto inputs = digestInputs();
    const auto folder = kit::freshFolder("digests");
    std::string listing;
    // Hex keeps each input on one line, even when its bytes include a newline. The empty input
    // becomes an empty line, and the script has to answer that one too for the counts to match.
    for (const auto& s : inputs) listing += oracle::hex(s) + "\n";
    kit::writeTextFile(folder / "inputs.txt", listing);
    std::string why;
    const auto python = oracle::python("digests.py", {(folder / "inputs.txt").string()}, why);
    // This has to stop the test, since the loop below indexes python by input position. The text
    // in why is printed with the failure.
    ASSERT_EQ(python.size(), inputs.size()) << why;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string md = md5Hex(inputs[i]);
        const std::string sha = sha256Hex(inputs[i]);
        EXPECT_EQ(md, opensslHex(EVP_md5(), inputs[i])) << inputs[i].size() << " bytes";
        EXPECT_EQ(sha, opensslHex(EVP_sha256(), inputs[i])) << inputs[i].size() << " bytes";
        // The script's line is expected to be the MD5 hex, one space, then the SHA-256 hex.
        EXPECT_EQ(md + " " + sha, python[i]) << inputs[i].size() << " bytes";
    }
}

TEST(SeedDigests, Md5SeedAndSha256SeedMatchHashlib) {
    // The explicit length 3 keeps the NUL in the middle name, which a plain literal would lose,
    // and the last name holds two-byte UTF-8 characters.
    const std::vector<std::string> names = {"", "zuriredev:aquifer", "zuriredev:clay_bands", "octave_-7",
                                            "zuriredev:nether/temperature", std::string("a\0b", 3), "\xC3\xA9t\xC3\xA9"};
    std::vector<std::string> hexNames;
    // Names travel as hex because a command-line argument cannot contain a NUL.
    for (const auto& n : names) hexNames.push_back(oracle::hex(n));
    std::string why;
    // The lambda runs at once and builds the argument list: the mode word first, then the names in
    // the order the results are compared.
    const auto md5Lines = oracle::python("seeds.py", [&] {
        std::vector<std::string> a = {"md5seed"};
        a.insert(a.end(), hexNames.begin(), hexNames.end());
        return a;
    }(), why);
    ASSERT_EQ(md5Lines.size(), names.size()) << why;
    for (size_t i = 0; i < names.size(); ++i) {
        const Seed128 seed = md5Seed(names[i]);
        EXPECT_EQ(std::to_string(seed.lo) + " " + std::to_string(seed.hi), md5Lines[i]) << oracle::hex(names[i]);
    }

    // 0 and -1 read the same in either byte order, but 0x0123456789ABCDEF has eight different
    // bytes, so reversing them gives a different input to the hash.
    const std::vector<int64_t> seeds = {0, 1, -1, 42, INT64_MIN, INT64_MAX, 0x0123456789ABCDEFll, -8675309};
    std::vector<std::string> args = {"sha256seed"};
    for (int64_t s : seeds) args.push_back(std::to_string(s));
    const auto shaLines = oracle::python("seeds.py", args, why);
    ASSERT_EQ(shaLines.size(), seeds.size()) << why;
    for (size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(std::to_string(sha256Seed(seeds[i])), shaLines[i]) << seeds[i];
}

// These two values are worked out by hand, so the byte orders are pinned without running Python.
// Little-endian makes the first digest byte, af, the lowest byte of the seed and the eighth, 7a,
// the highest.
TEST(SeedDigests, HalvesAreReadInTheirOwnByteOrders) {
    // MD5("") = d41d8cd98f00b204 e9800998ecf8427e: both halves big-endian.
    EXPECT_EQ(md5Seed(""), (Seed128{0xd41d8cd98f00b204ull, 0xe9800998ecf8427eull}));
    // SHA-256 of eight zero bytes begins af5570f5a1810b7a: read little-endian.
    EXPECT_EQ(static_cast<uint64_t>(sha256Seed(0)), 0x7a0b81a1f57055afull);
}

}  // namespace
}  // namespace drovik::worldgen
