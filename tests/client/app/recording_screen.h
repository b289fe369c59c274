/*
 * Turns the events a screen receives into lines of text in a log owned by the caller, so that a
 * test can compare a whole sequence of calls. Several screens can write to one log, where their
 * names tell them apart and the order between them stays visible. The public flags set the answers
 * to the client's questions, and those questions are not logged.
 */
#pragma once
// A screen that records every call the client makes on it, for the navigator, change-point and
// input-routing tests.
#include <functional>
#include <string>
#include <vector>

#include "client/ui/screen.h"

namespace drovik::testing {

class RecordingScreen : public Screen {
public:
    RecordingScreen(ScreenNavigator& navigator, std::vector<std::string>& log, std::string name = "screen")
        : Screen(navigator), log_(log), name_(std::move(name)) {}
    // The log is held by reference, so it must outlive the screen: destruction writes a last line.
    ~RecordingScreen() override { log_.push_back(name_ + " destroyed"); }

    // A test may change these flags at any time, since they are read anew at each question.
    bool closes = true;
    bool textInput = false;
    bool allKeys = false;
    bool ticking = false;

    void init() override { log_.push_back(name_ + " init " + std::to_string(width) + "x" + std::to_string(height)); }
    bool mouseClicked(double x, double y, int button) override {
        log_.push_back(name_ + " click " + num(x) + "," + num(y) + " " + std::to_string(button));
        return true;
    }
    void mouseReleased(double x, double y, int button) override {
        log_.push_back(name_ + " release " + num(x) + "," + num(y) + " " + std::to_string(button));
    }
    void mouseMoved(double x, double y) override { log_.push_back(name_ + " move " + num(x) + "," + num(y)); }
    bool mouseScrolled(double x, double y, double delta) override {
        log_.push_back(name_ + " scroll " + num(x) + "," + num(y) + " " + num(delta));
        return true;
    }
    bool keyPressed(int key, int mods) override {
        log_.push_back(name_ + " key " + std::to_string(key) + " " + std::to_string(mods));
        return true;
    }
    void keyReleased(int key, int mods) override {
        log_.push_back(name_ + " keyup " + std::to_string(key) + " " + std::to_string(mods));
    }
    void charTyped(char32_t codePoint) override { log_.push_back(name_ + " char " + std::to_string(unsigned(codePoint))); }
    bool closesOnEscape() const override { return closes; }
    bool takesTextInput() const override { return textInput; }
    bool takesAllKeys() const override { return allKeys; }
    bool keepsPlayerTicking() const override { return ticking; }
    // The entry is written before the base class acts, so it precedes any line that closing
    // causes. No member is touched afterwards.
    void onClose() override {
        log_.push_back(name_ + " onClose");
        Screen::onClose();
    }

private:
    // Six decimals are cut to the shortest form: 12.5 goes from "12.500000" to "12.5", and 100
    // from "100.000000" to "100", the point keeping its own zeros from being cut.
    static std::string num(double v) {
        std::string text = std::to_string(v);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    }
    std::vector<std::string>& log_;
    std::string name_;
};

}  // namespace drovik::testing
