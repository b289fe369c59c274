// The confirmation dialog: its layout (the 15-line cap, a title wider than the block), and its
// answers: each button and Escape close the dialog first and then answer exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/screens/confirm_screen.h"
#include "client/ui/font.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

// The fixed font: 6 per character, 4 per space.
class ConfirmDialog : public ::testing::Test {
protected:
    Font font{uitest::fixedFontData(false)};
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    std::vector<bool> answers;
    int closesAtAnswer = -1;

    std::unique_ptr<ConfirmScreen> make(std::string title, std::string message, bool withReply = true) {
        std::function<void(bool)> reply;
        if (withReply)
            reply = [this](bool answer) {
                answers.push_back(answer);
                closesAtAnswer = navigator.closeRequests;
            };
        auto screen = std::make_unique<ConfirmScreen>(navigator, std::move(title), std::move(message), "Yes", "No",
                                                      std::move(reply));
        screen->resize(427, 240);
        return screen;
    }
    static const Button& button(const ConfirmScreen& s, size_t i) { return dynamic_cast<const Button&>(*s.widgets.at(i)); }
};

TEST_F(ConfirmDialog, TheLayoutCentresTheBlockAndCapsTheMessageAtFifteenLines) {
    // 20 words of 64 characters: one line each at the width of 377 pixels.
    std::string message;
    for (int i = 0; i < 20; ++i) message += std::string(i ? " " : "") + std::string(60, char('a' + i % 26));
    auto capped = make("Title", message);
    ASSERT_EQ(capped->lines().size(), 15u);
    const int top = (240 - 196) / 2;
    EXPECT_EQ(capped->titleY(), top);
    EXPECT_EQ(capped->linesY(), top + 17);
    ASSERT_EQ(capped->widgets.size(), 2u);
    EXPECT_EQ(button(*capped, 0).y, top + 176);
    // The block is 360 wide (the widest line): left 33; the buttons either side of its middle.
    EXPECT_EQ(capped->linesX(), (427 - 360) / 2);
    EXPECT_EQ(button(*capped, 0).x, 33 + 180 - 152);
    EXPECT_EQ(button(*capped, 1).x, 33 + 180 - 152 + 154);
    EXPECT_EQ(button(*capped, 0).label, "Yes");
    EXPECT_EQ(button(*capped, 1).label, "No");

    // A short message in a block of 304; a title of 60 characters (360 pixels) widens it.
    auto small = make("Could not open the world", "Short");
    EXPECT_EQ(small->lines(), (std::vector<std::string>{"Short"}));
    const int left = (427 - 304) / 2;
    EXPECT_EQ(small->titleX(), left + (304 - font.width("Could not open the world")) / 2);
    EXPECT_EQ(small->titleY(), (240 - 9 - 61) / 2);
    EXPECT_EQ(button(*small, 0).x, left + 152 - 152);
    auto wide = make(std::string(60, 'T'), "Short");
    const int wideLeft = (427 - 360) / 2;
    EXPECT_EQ(wide->titleX(), wideLeft);
    EXPECT_EQ(wide->linesX(), wideLeft + (360 - 30) / 2);
    EXPECT_EQ(button(*wide, 0).x, wideLeft + 180 - 152);
    // An empty message: no lines, the buttons 41 below the top.
    auto empty = make("Title", "");
    EXPECT_TRUE(empty->lines().empty());
    EXPECT_EQ(button(*empty, 0).y, (240 - 61) / 2 + 41);
}

TEST_F(ConfirmDialog, EachWayOutClosesFirstAndAnswersOnce) {
    struct Case {
        const char* what;
        int way;  // 0 yes, 1 no, 2 Escape
        bool answer;
    };
    for (const Case& c : {Case{"yes", 0, true}, Case{"no", 1, false}, Case{"Escape", 2, false}}) {
        answers.clear();
        navigator.closeRequests = 0;
        auto screen = make("Title", "Message");
        if (c.way == 2) {
            ASSERT_TRUE(screen->closesOnEscape());
            screen->onClose();
        } else {
            const Button& b = button(*screen, size_t(c.way));
            ASSERT_TRUE(screen->mouseClicked(b.x + 5, b.y + 5, 0)) << c.what;
            screen->mouseReleased(b.x + 5, b.y + 5, 0);
        }
        EXPECT_EQ(answers, std::vector<bool>{c.answer}) << c.what;
        EXPECT_EQ(closesAtAnswer, 1) << c.what;  // the close was asked for before the answer
        EXPECT_EQ(navigator.closeRequests, 1) << c.what;
    }
    // Without a reply function the dialog only closes.
    navigator.closeRequests = 0;
    auto silent = make("Title", "Message", false);
    silent->onClose();
    EXPECT_EQ(navigator.closeRequests, 1);
}

}  // namespace
}  // namespace drovik
