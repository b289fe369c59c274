#pragma once
// The screens over a running game under test: a real session of a flat world from the session
// harness, handed to the services, with a GUI harness of 427 x 240, a UI context over its font
// and a recording navigator. The screen under test (`screen`, of type S) goes first at the end,
// then the navigator's pending screen, the navigator, the context and the GUI harness, before the
// session and its GL context.
#include <memory>
#include <optional>

#include "client/ui/screen.h"
#include "tests/client/session/session_harness.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik::screentest {

template <class S>
class GameScreenTest : public sessiontest::SessionTest {
protected:
    static constexpr int kWidth = 427, kHeight = 240;

    void SetUp() override {
        SessionTest::SetUp();
        if (IsSkipped()) return;
        gui = std::make_unique<uitest::GuiHarness>(kWidth, kHeight);
        ui = std::make_unique<uitest::FakeUiContext>(gui->font());
        navigator = std::make_unique<uitest::RecordingNavigator>(*ui);
    }
    void TearDown() override {
        recorder.reset();
        spy.reset();
        screen.reset();
        if (navigator) navigator->pending.reset();
        navigator.reset();
        ui.reset();
        gui.reset();
        services.session = nullptr;
        SessionTest::TearDown();
    }
    // A fresh flat world's session in the services: `ready` loads its spawn area first.
    GameSession& world(bool ready, int gameMode = 0) {
        GameSession& s = ready ? playFlat(gameMode) : startFlat(gameMode);
        services.session = &s;
        return s;
    }
    // The GUI quads from now on (through a GL spy).
    void recordQuads() {
        spy.emplace();
        recorder.emplace(*spy);
    }
    // One frame of the screen at that size, its quads recorded afresh when recording.
    void drawScreen(int mouseX = 0, int mouseY = 0, double timeMs = 0, int width = kWidth) {
        if (recorder) recorder->clear();
        gui->beginFrame(width, kHeight);
        screen->render(gui->g(), mouseX, mouseY, FrameTime{timeMs, 1});
        gui->renderer().flush();
    }

    std::unique_ptr<uitest::GuiHarness> gui;
    std::unique_ptr<uitest::FakeUiContext> ui;
    std::unique_ptr<uitest::RecordingNavigator> navigator;
    std::unique_ptr<S> screen;
    std::optional<gltest::GlSpy> spy;
    std::optional<uitest::QuadRecorder> recorder;
};

}  // namespace drovik::screentest
