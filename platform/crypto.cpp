/*
 * Wraps libcrypto in plain functions over byte buffers: random bytes, one-shot and streamed
 * digests, RSA encryption and RSA signing. The RSA calls turn big-endian numbers into BIGNUMs with
 * toBn, build a key through rsaFromNumbers and report trouble through fail, which reads OpenSSL's
 * per-thread error queue; that is why they empty the queue before they start. Signing derives the
 * missing private numbers in completeKey and keeps the finished key in a process-wide slot under a
 * mutex. Small deleter structs let unique_ptr free the OpenSSL handles on early returns.
 */
#include "platform/crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>

namespace drovik::platform {
namespace {

// Clears the number before freeing it, since the same deleter serves the primes and the private
// exponent.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// Null means too long for OpenSSL's int length or out of memory; an empty vector gives the number
// zero, not null.
Bn toBn(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > INT_MAX) return nullptr;
    return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Takes the oldest queued error, the one nearest the cause, and drops the rest so they cannot show
// up in a later call. Returns false so that callers can fail in one statement.
bool fail(CryptoFailure& failure, CryptoFailure::Kind kind) {
    failure.kind = kind;
    failure.code = ERR_get_error();
    ERR_clear_error();
    return false;
}

// Builds an RSA key from the named numbers (public or private).
Pkey rsaFromNumbers(EVP_PKEY_CTX* ctx, const std::vector<std::pair<const char*, const BIGNUM*>>& numbers, int selection) {
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> build(OSSL_PARAM_BLD_new());
    if (!build) return nullptr;
    // The builder keeps pointers to the numbers until the parameters are made, so the caller's
    // BIGNUMs must outlive this call.
    for (const auto& [name, value] : numbers)
        if (!OSSL_PARAM_BLD_push_BN(build.get(), name, value)) return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    EVP_PKEY* key = nullptr;
    if (!params || EVP_PKEY_fromdata_init(ctx) <= 0 || EVP_PKEY_fromdata(ctx, &key, selection, params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

}  // namespace

// RAND_bytes counts in int, so larger requests go in pieces: 5,000,000,000 bytes become two of
// 2,147,483,647 and one of 705,032,706. A count of zero succeeds without touching the buffer.
// After a failure the buffer may be partly filled and must not be used.
bool randomBytes(void* buffer, size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const int piece = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(p, piece) != 1) {
            ERR_clear_error();
            return false;
        }
        p += piece;
        count -= static_cast<size_t>(piece);
    }
    return true;
}

std::vector<uint8_t> digest(std::string_view algorithm, const void* data, size_t size) {
    // A string_view need not end in a null byte, so the name is copied into a string before
    // OpenSSL reads it as a C string.
    const std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, std::string(algorithm).c_str(), nullptr));
    std::vector<uint8_t> out;
    if (!md) {
        ERR_clear_error();
        return out;
    }
    out.resize(static_cast<size_t>(EVP_MD_get_size(md.get())));
    unsigned int written = 0;
    if (out.empty() || EVP_Digest(data, size, out.data(), &written, md.get(), nullptr) != 1) {
        ERR_clear_error();
        return {};
    }
    out.resize(written);
    return out;
}

// The context takes its own reference to the fetched digest, so `md` may go at the end of the
// constructor. Any failure leaves context_ null, which ok() reports and which turns update and
// finish into no-ops.
DigestStream::DigestStream(std::string_view algorithm) {
    const std::unique_ptr<EVP_MD, MdFree> md(EVP_MD_fetch(nullptr, std::string(algorithm).c_str(), nullptr));
    EVP_MD_CTX* context = md ? EVP_MD_CTX_new() : nullptr;
    if (context && EVP_DigestInit_ex2(context, md.get(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    if (!context) ERR_clear_error();
    context_ = context;
}

DigestStream::~DigestStream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

// Errors are remembered in failed_, not returned: the caller learns of them when finish gives an
// empty vector. ok() does not change, as it looks at the context alone. Calls after finish are
// ignored too.
void DigestStream::update(const void* data, size_t size) {
    if (!context_ || failed_ || size == 0) return;
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size) != 1) {
        failed_ = true;
        ERR_clear_error();
    }
}

std::vector<uint8_t> DigestStream::finish() {
    if (!context_ || failed_) return {};
    // Room for the longest digest OpenSSL has, cut afterwards to what was written; SHA-256 shrinks
    // it from 64 bytes to 32.
    std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), out.data(), &written) != 1) {
        ERR_clear_error();
        failed_ = true;
        return {};
    }
    failed_ = true;  // finished: nothing more is fed
    out.resize(written);
    return out;
}

// PKCS#1 v1.5 padding takes at least 11 bytes of the modulus length, so a 128-byte modulus carries
// at most 117 bytes of data; longer data ends as Refused. `out` keeps its old content when the
// failure comes before the buffer is sized, and is emptied when the encryption itself fails.
bool rsaEncryptPkcs1(const std::vector<uint8_t>& modulus, const std::vector<uint8_t>& exponent, const uint8_t* data,
                     size_t size, std::vector<uint8_t>& out, CryptoFailure& failure) {
    failure = {};
    ERR_clear_error();
    PkeyCtx maker(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!maker) return fail(failure, CryptoFailure::Unavailable);
    const Bn n = toBn(modulus), e = toBn(exponent);
    if (!n || !e) return fail(failure, CryptoFailure::Refused);
    const Pkey key = rsaFromNumbers(maker.get(), {{OSSL_PKEY_PARAM_RSA_N, n.get()}, {OSSL_PKEY_PARAM_RSA_E, e.get()}},
                                    EVP_PKEY_PUBLIC_KEY);
    if (!key) return fail(failure, CryptoFailure::Refused);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // The first EVP_PKEY_encrypt call has no output buffer and only reports the size needed. The
    // second reads `length` as the room available and sets it to the bytes written.
    size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data, size) <= 0)
        return fail(failure, CryptoFailure::Refused);
    out.assign(length, 0);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data, size) <= 0) {
        out.clear();
        return fail(failure, CryptoFailure::Refused);
    }
    out.resize(length);
    return true;
}

namespace {

// The private key of the last signature: chat messages are signed one after another with one
// key, and completing a key from its primes (and the blinding set up for it) costs several times
// the signature itself. Known by a digest of its numbers, so no copy of the primes is kept.
struct LastKey {
    // Guards `id` and `key`, which must change together: `id` is the keyId of the numbers that
    // `key` was made from.
    std::mutex mutex;
    std::vector<uint8_t> id;
    Pkey key;
};
LastKey& lastKey() {
    static LastKey* const last = new LastKey;  // never destroyed: a signing thread may run at exit
    return *last;
}

// Hashes each number behind its length, so bytes cannot move from one number to the next
// unnoticed: modulus {1, 2} with exponent {3} differs from modulus {1} with exponent {2, 3}. The
// lengths go in with the machine's own byte order, which is enough for an id compared only inside
// this process. Empty on failure, and the caller then goes without the kept key.
std::vector<uint8_t> keyId(const RsaPrimes& numbers) {
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    std::vector<uint8_t> id(32);
    unsigned int written = 0;
    bool ok = md && EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) == 1;
    for (const std::vector<uint8_t>* part : {&numbers.modulus, &numbers.exponent, &numbers.prime1, &numbers.prime2}) {
        const uint64_t length = part->size();
        ok = ok && EVP_DigestUpdate(md.get(), &length, sizeof length) == 1 &&
             EVP_DigestUpdate(md.get(), part->data(), part->size()) == 1;
    }
    if (!ok || EVP_DigestFinal_ex(md.get(), id.data(), &written) != 1) return {};
    return id;
}

Pkey completeKey(const RsaPrimes& numbers, CryptoFailure& failure);

}  // namespace

// Looks for the kept key first and completes a new one only when the id differs. The lock covers
// just the lookup and the store, so slow key work and signing run in parallel; two threads that
// miss at once both complete a key and the later store stays.
bool rsaSignSha256Pkcs1(const RsaPrimes& numbers, const uint8_t* data, size_t size, std::vector<uint8_t>& signature,
                        CryptoFailure& failure) {
    failure = {};
    ERR_clear_error();
    // Fetched only to tell a missing SHA-256 (NoDigest) from other failures; the signing below
    // names the digest again.
    const std::unique_ptr<EVP_MD, MdFree> sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!sha256) return fail(failure, CryptoFailure::NoDigest);
    const std::vector<uint8_t> id = keyId(numbers);
    Pkey key;
    {
        LastKey& last = lastKey();
        const std::lock_guard<std::mutex> lock(last.mutex);
        // The reference is counted last, once the id has matched, and `key` then owns it. This
        // thread can therefore go on signing when another one replaces the kept key.
        if (!id.empty() && last.key && last.id == id && EVP_PKEY_up_ref(last.key.get()) == 1) key.reset(last.key.get());
    }
    if (!key) {
        key = completeKey(numbers, failure);
        if (!key) return false;
        // The slot gets a reference of its own. When it cannot be counted the key is simply not
        // kept, and the signature still goes ahead.
        if (!id.empty() && EVP_PKEY_up_ref(key.get()) == 1) {
            LastKey& last = lastKey();
            const std::lock_guard<std::mutex> lock(last.mutex);
            last.id = id;
            last.key.reset(key.get());
        }
    }

    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    EVP_PKEY_CTX* signing = nullptr;  // owned by `md`
    size_t length = 0;
    if (!md || EVP_DigestSignInit_ex(md.get(), &signing, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(signing, RSA_PKCS1_PADDING) <= 0 ||
        EVP_DigestSign(md.get(), nullptr, &length, data, size) != 1)
        return fail(failure, CryptoFailure::Refused);
    signature.assign(length, 0);
    if (EVP_DigestSign(md.get(), signature.data(), &length, data, size) != 1) {
        signature.clear();
        return fail(failure, CryptoFailure::Refused);
    }
    signature.resize(length);
    return true;
}

namespace {

// Gives null with `failure` filled in when the numbers do not fit together.
Pkey completeKey(const RsaPrimes& numbers, CryptoFailure& failure) {
    PkeyCtx maker(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!maker) {
        fail(failure, CryptoFailure::Unavailable);
        return nullptr;
    }

    // The private exponent and the CRT values from the primes, as a key made of the modulus,
    // the public exponent and the primes alone is completed.
    const std::unique_ptr<BN_CTX, BnCtxFree> bn(BN_CTX_secure_new());
    const Bn n = toBn(numbers.modulus), e = toBn(numbers.exponent), p = toBn(numbers.prime1), q = toBn(numbers.prime2);
    // Values that would reveal the private key come from OpenSSL's secure heap where one is set
    // up; the product and the gcd use ordinary memory.
    Bn product(BN_new()), p1(BN_secure_new()), q1(BN_secure_new()), gcd(BN_new()), phi(BN_secure_new()), lambda(BN_secure_new()),
        d(BN_secure_new()), dp(BN_secure_new()), dq(BN_secure_new()), qinv(BN_secure_new());
    if (!bn || !n || !e || !p || !q || !product || !p1 || !q1 || !gcd || !phi || !lambda || !d || !dp || !dq || !qinv) {
        fail(failure, CryptoFailure::Refused);
        return nullptr;
    }
    // Set before the first calculation, so that BIGNUM routines which honour the flag take their
    // constant-time path for the primes.
    BN_set_flags(p.get(), BN_FLG_CONSTTIME);
    BN_set_flags(q.get(), BN_FLG_CONSTTIME);
    // Each step needs the ones before it, and the first failure stops the chain. With p = 61, q =
    // 53, e = 17: n = 3233, gcd(60, 52) = 4, lambda = 3120 / 4 = 780, d = 413, dp = 413 mod 60 =
    // 53, dq = 413 mod 52 = 49, qinv = 38. A product other than the modulus, a prime of 1, equal
    // primes, or an exponent sharing a factor with lambda is refused. A wrong product queues no
    // OpenSSL error, so the failure code can be 0.
    const bool derived = BN_mul(product.get(), p.get(), q.get(), bn.get()) && BN_cmp(product.get(), n.get()) == 0 &&
                         BN_sub(p1.get(), p.get(), BN_value_one()) && BN_sub(q1.get(), q.get(), BN_value_one()) &&
                         !BN_is_zero(p1.get()) && !BN_is_zero(q1.get()) &&
                         BN_gcd(gcd.get(), p1.get(), q1.get(), bn.get()) && BN_mul(phi.get(), p1.get(), q1.get(), bn.get()) &&
                         BN_div(lambda.get(), nullptr, phi.get(), gcd.get(), bn.get()) &&
                         BN_mod_inverse(d.get(), e.get(), lambda.get(), bn.get()) &&
                         BN_mod(dp.get(), d.get(), p1.get(), bn.get()) && BN_mod(dq.get(), d.get(), q1.get(), bn.get()) &&
                         BN_mod_inverse(qinv.get(), q.get(), p.get(), bn.get());
    if (!derived) {
        fail(failure, CryptoFailure::Refused);
        return nullptr;
    }
    Pkey key = rsaFromNumbers(maker.get(),
                                    {{OSSL_PKEY_PARAM_RSA_N, n.get()},
                                     {OSSL_PKEY_PARAM_RSA_E, e.get()},
                                     {OSSL_PKEY_PARAM_RSA_D, d.get()},
                                     {OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()},
                                     {OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()},
                                     {OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
                                     {OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()},
                                     {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()}},
                                    EVP_PKEY_KEYPAIR);
    if (!key) fail(failure, CryptoFailure::Refused);
    return key;
}

}  // namespace

// Null or a size of zero does nothing, so the data() of an empty vector may be passed.
void wipe(void* data, size_t size) {
    if (data && size) OPENSSL_cleanse(data, size);
}

}  // namespace drovik::platform
