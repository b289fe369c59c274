/*
 * Checks the rules for serving the launcher's page and for judging sign-in navigations, as plain
 * function calls without a window or display. Two tests run tables of addresses through
 * pageResponse and signInNavigation, and the failing address is printed with each mismatch. The
 * remaining test fixes the exact address strings of the page's own scheme.
 */
#include "launcher/web_rules.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(PageOrigin, PrefixFilterAndAddress) {
    EXPECT_EQ(pageOriginPrefix(), "drovik-launcher://app/");
    EXPECT_EQ(pageFilter(), "drovik-launcher://app/*");
    EXPECT_EQ(pageAddress(), "drovik-launcher://app/index.html");
    // Ties the address to the scheme constant, so changing only one of them fails here.
    EXPECT_TRUE(pageAddress().starts_with(std::string(kPageScheme) + "://"));
}

TEST(PageServing, RequestRule) {
    static const unsigned char bytes[] = "<!doctype html>";
    // The array includes the literal's closing zero, which is not part of the page: 16 bytes, of
    // which 15 are served.
    const ByteSpan page{bytes, sizeof bytes - 1};
    struct Case {
        const char* uri;
        bool served;
    };
    // A query or fragment does not affect the decision; the path must be exactly "/" or
    // "/index.html", in this case. A longer path, a doubled slash or capitals give 404.
    const Case cases[] = {
        {"drovik-launcher://app/", true},
        {"drovik-launcher://app/index.html", true},
        {"drovik-launcher://app/index.html?x=1#logs", true},
        {"drovik-launcher://app/#logs", true},
        {"drovik-launcher://app/?q", true},
        {"drovik-launcher://app", true},  // shorter than the prefix: the path "/"
        {"drovik-launcher://app/favicon.ico", false},
        {"drovik-launcher://app/app.js", false},
        {"drovik-launcher://app/index.htm", false},
        {"drovik-launcher://app/index.html/x", false},
        {"drovik-launcher://app//", false},
        {"drovik-launcher://app/INDEX.HTML", false},
    };
    for (const Case& c : cases) {
        const PageResponse r = pageResponse(c.uri, page);
        if (c.served) {
            EXPECT_EQ(r.status, 200) << c.uri;
            EXPECT_EQ(r.reason, "OK") << c.uri;
            // Compares pointers and not contents: the response refers to the caller's bytes
            // without copying them, so those must outlive it.
            EXPECT_EQ(r.body.data, page.data) << c.uri;
            EXPECT_EQ(r.body.size, page.size) << c.uri;
            // The header text is compared whole: lines are separated by CRLF, with none after the
            // last.
            EXPECT_EQ(r.headers,
                      "Content-Type: text/html; charset=utf-8\r\n"
                      "Cache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\n"
                      "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
                      "style-src 'unsafe-inline'; img-src data:; font-src data:; base-uri 'none'; form-action 'none'")
                << c.uri;
        } else {
            EXPECT_EQ(r.status, 404) << c.uri;
            EXPECT_EQ(r.reason, "Not Found") << c.uri;
            EXPECT_TRUE(r.body.empty()) << c.uri;
            EXPECT_EQ(r.headers, "") << c.uri;
        }
    }
    // Without page bytes even the page is not found.
    for (const char* uri : {"drovik-launcher://app/", "drovik-launcher://app/index.html"}) {
        const PageResponse none = pageResponse(uri, ByteSpan{});
        EXPECT_EQ(none.status, 404) << uri;
        EXPECT_EQ(none.headers, "") << uri;
        // A valid pointer with length 0 counts as no page, just like the empty span above.
        EXPECT_EQ(pageResponse(uri, ByteSpan{bytes, 0}).status, 404) << uri;
    }
}

TEST(SignInRule, RedirectWatch) {
    const std::string redirect = "https://login.example.test/oauth20_desktop.srf";
    struct Case {
        std::string uri;
        SignInStep step;
    };
    const Case cases[] = {
        {redirect, SignInStep::Redirect},
        {redirect + "?code=abc&state=s1", SignInStep::Redirect},
        {"HTTPS://LOGIN.example.test/OAuth20_Desktop.SRF?code=AbC", SignInStep::Redirect},
        {"https://login.example.test/oauth20_desktop.sr", SignInStep::Proceed},  // shorter: not the redirect
        {"https://login.example.test/authorize?client_id=x", SignInStep::Proceed},
        {"https://other.example.test/", SignInStep::Proceed},
        {"about:blank", SignInStep::Proceed},
        {"about:blank#x", SignInStep::Cancel},
        {"ABOUT:BLANK", SignInStep::Cancel},
        {"HTTPS://other.example.test/", SignInStep::Cancel},  // only the redirect ignores case
        {"http://login.example.test/oauth20_desktop.srf", SignInStep::Cancel},
        {"data:text/html,<p>x</p>", SignInStep::Cancel},
        {"mailto:player@example.test", SignInStep::Cancel},
        {"javascript:alert(1)", SignInStep::Cancel},
        {"file:///etc/passwd", SignInStep::Cancel},
        {"", SignInStep::Cancel},
    };
    for (const Case& c : cases) EXPECT_EQ(signInNavigation(c.uri, redirect), c.step) << c.uri;
}

}  // namespace
}  // namespace launcher
