#pragma once
// Screen logic without a client: a navigator that records what screens ask of it (with a
// click-sound counter and settable modifier keys) and a UI context over a given font whose
// translations come from a small table (a missing key gives the key) and whose backgrounds are
// counted.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/font.h"
#include "client/ui/screen.h"

namespace drovik::uitest {

class FakeUiContext : public UiContext {
public:
    explicit FakeUiContext(Font& font) : font_(font) {}
    std::map<std::string, std::string> texts;
    int backgrounds = 0;
    float lastDeltaTicks = -1;

    std::string translate(const std::string& key) override {
        auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    }
    Font& font() override { return font_; }
    void renderBackground(GuiGraphics&, int, int, float deltaTicks) override {
        ++backgrounds;
        lastDeltaTicks = deltaTicks;
    }

private:
    Font& font_;
};

class RecordingNavigator : public ScreenNavigator {
public:
    explicit RecordingNavigator(UiContext& context) : context_(context) {}
    std::unique_ptr<Screen> pending;
    int screensSet = 0;
    int closeRequests = 0;
    int quits = 0;
    int clicks = 0;
    bool shift = false;
    bool ctrl = false;

    void setScreen(std::unique_ptr<Screen> screen) override {
        pending = std::move(screen);
        ++screensSet;
    }
    void closeScreen() override { ++closeRequests; }
    void quit() override { ++quits; }
    void playClickSound() override { ++clicks; }
    bool isShiftDown() const override { return shift; }
    bool isCtrlDown() const override { return ctrl; }
    UiContext& uiContext() override { return context_; }

private:
    UiContext& context_;
};

}  // namespace drovik::uitest
