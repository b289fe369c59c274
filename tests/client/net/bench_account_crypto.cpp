// The chat signing and the key exchange: signatures a second of signSha256Rsa with a 2048-bit
// key (PKCS#1 and PKCS#8 forms) beside `openssl speed rsa2048`'s sign figure, and milliseconds
// per rsaEncrypt of a 16-byte secret under the same key's public half.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/net/chat_keys.h"
#include "client/net/session_join.h"

namespace {

using namespace drovik;
using Clock = std::chrono::steady_clock;

// Compares this client's RSA signing speed with openssl's own figure. main makes one key pair in a
// temporary folder, loads it in three encodings, checks that signing and encrypting work, then
// times each call through perSecond. The openssl run comes last, so it does not compete with the
// timed loops, and its figure becomes the base of the printed ratio.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    const std::string text = readFile(path);
    return {text.begin(), text.end()};
}

// The figure of a line of `openssl speed` (its sign/s column for rsa 2048 bits), 0 when it
// cannot run.
double opensslSignsPerSecond() {
    // Error output is dropped, so a missing openssl yields no matching line and the result stays
    // 0.
    FILE* pipe = ::popen("openssl speed -seconds 3 rsa2048 2>/dev/null", "r");
    if (!pipe) return 0;
    char line[1024];
    double value = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        // "rsa 2048 bits 0.000612s 0.000018s   1634.0  55555.5" (a header line precedes it)
        if (std::strncmp(line, "rsa 2048 bits", 13) != 0 && std::strncmp(line, "rsa  2048 bits", 14) != 0) continue;
        double signTime = 0, verifyTime = 0, signs = 0, verifies = 0;
        // Skips past the word "bits" so that parsing starts at the first time column. All four
        // numbers must parse before the third, signs per second, is taken.
        const char* rest = std::strstr(line, "bits") + 4;
        if (std::sscanf(rest, " %lfs %lfs %lf %lf", &signTime, &verifyTime, &signs, &verifies) == 4) value = signs;
    }
    ::pclose(pipe);
    return value;
}

// Calls fn in batches of 16 so that reading the clock costs little beside the work. The last batch
// may run past the limit, so the rate divides by the time really spent: 4800 calls in 3.2 s give
// 1500 a second.
template <typename Fn>
double perSecond(Fn&& fn, double seconds) {
    int count = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i) fn();
        count += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return count / elapsed;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folderName[] = "/tmp/drovik-bench-rsa-XXXXXX";
    if (!::mkdtemp(folderName)) return 1;
    const std::filesystem::path folder = folderName;
    const std::string key = (folder / "key.pem").string();
    // The steps are joined with && because the later ones read the key the first one writes, and
    // any failure gives a nonzero status.
    const std::string command = "openssl genrsa -out " + key + " 2048 2>/dev/null && openssl rsa -in " + key +
                                " -traditional -outform DER -out " + (folder / "pkcs1.der").string() +
                                " 2>/dev/null && openssl rsa -in " + key + " -pubout -outform DER -out " +
                                (folder / "public.der").string() + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::printf("openssl could not make the key\n");
        return 1;
    }
    const std::vector<uint8_t> pkcs8 = net::pemToDer(readFile(key));
    const std::vector<uint8_t> pkcs1 = readBytes(folder / "pkcs1.der");
    const std::vector<uint8_t> publicKey = readBytes(folder / "public.der");
    // The keys are in memory by now, so nothing below needs the folder.
    std::filesystem::remove_all(folder);

    std::vector<uint8_t> data(200, 0x41), signature, encrypted;
    const std::vector<uint8_t> secret(16, 0x5a);
    std::string error;
    // The timed lambdas ignore their results, so a key that fails must be caught here; otherwise
    // the loops would measure how fast the calls fail.
    if (!net::signSha256Rsa(pkcs8, data, signature, error) || !net::rsaEncrypt(publicKey, secret, encrypted, error)) {
        std::printf("the key does not work: %s\n", error.c_str());
        return 1;
    }

    const double pkcs8Rate = perSecond([&] { net::signSha256Rsa(pkcs8, data, signature, error); }, 3.0);
    const double pkcs1Rate = perSecond([&] { net::signSha256Rsa(pkcs1, data, signature, error); }, 3.0);
    const double encryptRate = perSecond([&] { net::rsaEncrypt(publicKey, secret, encrypted, error); }, 2.0);
    const double openssl = opensslSignsPerSecond();

    std::printf("signSha256Rsa 2048-bit, PKCS#8 key: %.0f signatures/s\n", pkcs8Rate);
    std::printf("signSha256Rsa 2048-bit, PKCS#1 key: %.0f signatures/s\n", pkcs1Rate);
    // A figure of 0 means openssl gave no result, and this test also keeps it out of the division.
    if (openssl > 0)
        std::printf("openssl speed rsa2048 sign: %.0f/s; ratio %.2f (goal at least 0.80)\n", openssl, pkcs8Rate / openssl);
    else
        std::printf("openssl speed rsa2048: not available\n");
    // Turns calls per second into milliseconds per call: 20000 a second is 0.050 ms.
    std::printf("rsaEncrypt of a 16-byte secret, 2048-bit key: %.3f ms\n", 1000.0 / encryptRate);
    return 0;
}
