// The account's avatar: skins made by python3, results read by the independent PNG reader, the
// Base64 encoder beside `base64 -w 0`, the skin address rule and the fetch from the stand-in.
#include <gtest/gtest.h>

#include <random>

#include "launcher/avatar.h"
#include "tests/kit/guards.h"
#include "tests/launcher/http_support.h"
#include "tests/launcher/made_once.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::readWhole;
using testing::writeWhole;
using testing::answer;

// The PNG bytes of an avatar data address.
std::string pngOf(const std::string& address) {
    const std::string prefix = "data:image/png;base64,";
    if (address.compare(0, prefix.size(), prefix) != 0) return {};
    return drovik::testing::captureOutput({"sh", "-c", "printf %s '" + address.substr(prefix.size()) + "' | base64 -d"});
}

// The independent reader's line for a PNG: size, colour type, depth, alpha range, then the
// pixels at the places given.
std::string decode(const std::string& png, const fs::path& folder, const std::string& places) {
    writeWhole(folder / "decode.png", png);
    std::vector<std::string> args = {drovik::testing::python3(), std::string(DROVIK_SOURCE_DIR) + "/tests/client/ui/png_decode.py",
                                     (folder / "decode.png").string()};
    std::istringstream in(places);
    for (std::string p; in >> p;) args.push_back(p);
    std::string line = drovik::testing::captureOutput(args);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

class AvatarTest : public testing::HttpTest {
protected:
    void SetUp() override {
        skins = testing::madeSkins();
        ASSERT_FALSE(skins.empty()) << "make_skins.py failed";
    }
    std::string skin(const char* name) const { return readWhole(skins / name); }
    fs::path skins;
};

TEST_F(AvatarTest, ASkinWhoseChunkClaimsMoreThanTheFileAllocatesLittle) {
    // The 64 x 64 skin with a chunk after its header that claims 2 GiB, and one that ends the
    // file after its length and type.
    const std::string valid = skin("skin64x64.png");
    ASSERT_FALSE(renderAvatar(valid, 12).empty());
    std::string longChunk = valid;
    longChunk.insert(33, std::string("\x7f\xff\xff\xf0IDAT", 8));
    const std::string headerOnly = valid.substr(0, 33) + std::string("\x54\0\0\x1a" "IDAT", 8);
    for (const std::string* file : {static_cast<const std::string*>(&longChunk), &headerOnly}) {
        std::string avatar = "not drawn";
        const size_t held = drovik::kit::heapPeakOf([&] { avatar = renderAvatar(*file, 12); });
        EXPECT_EQ(avatar, "") << file->size();
        if (drovik::kit::kCanMeasureHeap) EXPECT_LT(held, size_t{1} << 20) << file->size() << " bytes";
    }
}

TEST_F(AvatarTest, FacesOfTheSkinLayouts) {
    const std::string a = renderAvatar(skin("skin64x32.png"), 12), b = renderAvatar(skin("skin64x64.png"), 12);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(renderAvatar(skin("skin128.png"), 12), a);  // the (1, 1) sample of each 2 x 2 cell
    for (const char* bad : {"bad100.png", "bad64x16.png", "huge.png"}) EXPECT_EQ(renderAvatar(skin(bad), 12), "") << bad;
    EXPECT_EQ(renderAvatar("not a picture", 12), "");

    // 96 x 96, opaque; block (0,0) the opaque hat, (3,3) the blend 200 x 127 + 100 x 128 over 255
    // = 149 in red, (1,0) the face under a transparent hat.
    const std::string line = decode(pngOf(a), folder.path(), "0,0 11,11 36,36 47,47 12,0");
    EXPECT_EQ(line, "96 96 6 8 255 255 010203ff 010203ff 952f2cff 952f2cff 28145aff") << line;
    // The scale is kept between 1 and 32.
    EXPECT_EQ(decode(pngOf(renderAvatar(skin("skin64x64.png"), 0)), folder.path(), "").substr(0, 4), "8 8 ");
    EXPECT_EQ(decode(pngOf(renderAvatar(skin("skin64x64.png"), 99)), folder.path(), "").substr(0, 8), "256 256 ");

    // The default face: the palette's rows.
    EXPECT_EQ(decode(pngOf(defaultAvatar()), folder.path(), "0,0 12,0 12,48 24,48 36,72"),
              "96 96 6 8 255 255 462b1aff 603c23ff fafafaff 403c96ff 78463cff");
}

TEST_F(AvatarTest, Base64BesideTheSystemsEncoder) {
    EXPECT_EQ(base64Encode("abc"), "YWJj");
    EXPECT_EQ(base64Encode("ab"), "YWI=");
    EXPECT_EQ(base64Encode("a"), "YQ==");
    EXPECT_EQ(base64Encode(""), "");
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(random()));
    for (const size_t n : {size_t(4), size_t(5), size_t(1000)}) {
        writeWhole(folder / "bytes", bytes.substr(0, n));
        EXPECT_EQ(base64Encode(bytes.substr(0, n)), drovik::testing::captureOutput({"base64", "-w", "0", (folder / "bytes").string()}))
            << n;
    }
}

TEST_F(AvatarTest, SkinAddressesAndTheFetch) {
    ServiceSettings settings = builtInServiceSettings();
    settings.skinTextureHost = "skins.example";
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"https://skins.example/texture/ab", true},
                                           {"http://skins.example/texture/ab", true},
                                           {"https://skins.example/", false},
                                           {"https://other.example/texture/ab", false},
                                           {"https://skins.example.evil/x", false},
                                           {"https://skins.example/a b", false},
                                           {"https://skins.example/a\"b", false},
                                           {"https://skins.example/a<b", false},
                                           {"https://skins.example/a\nb", false},
                                           {"ftp://skins.example/x", false}})
        EXPECT_EQ(isAllowedSkinUrl(c.url, settings), c.allowed) << c.url;

    const std::string body = skin("skin64x64.png");
    standIn.on("GET /ok", {answer(200, body)});
    standIn.on("GET /s199", {answer(199, body)});
    standIn.on("GET /s299", {answer(299, body)});
    standIn.on("GET /s300", {answer(300, body)});
    standIn.on("GET /empty", {answer(200, "")});
    // The skin padded after its end to 1 MiB is still read; one byte more is refused.
    std::string padded = body;
    padded.resize(1048576, '\0');
    standIn.on("GET /max", {answer(200, padded)});
    standIn.on("GET /over", {answer(200, padded + "x")});
    start();
    settings.skinTextureHost = "127.0.0.1:" + std::to_string(standIn.port());
    const std::string base = settings.skinTextureHost;
    const std::string expected = renderAvatar(body, 12);
    EXPECT_EQ(avatarFor(*client, "http://" + base + "/ok", settings), expected);  // fetched with https
    EXPECT_EQ(avatarFor(*client, "https://" + base + "/s299", settings), expected);
    EXPECT_EQ(avatarFor(*client, "https://" + base + "/max", settings), expected);
    for (const char* path : {"/s199", "/s300", "/empty", "/over"})
        EXPECT_EQ(avatarFor(*client, "https://" + base + path, settings), "") << path;
    EXPECT_EQ(avatarFor(*client, "https://127.0.0.2:1/ok", settings), "");
    const auto requests = standIn.requests();
    ASSERT_EQ(requests.size(), 7u);
    ASSERT_NE(requests.front().header("Accept"), nullptr);
    EXPECT_EQ(*requests.front().header("Accept"), "image/png");
}

}  // namespace
}  // namespace launcher
