#pragma once
// The two small screens the server list shows above itself: ManageServerScreen edits a server's
// name, address and resource-pack choice (for both adding and editing; its title key says which)
// and hands the entry to its result function; DirectJoinScreen asks for an address to join once
// and keeps the typed text in the options' lastServer. Done and Join are active only while the
// address parses. Each is made for one use and closes itself before it reports. Main thread.
#include <functional>
#include <string>

#include "client/net/server_list.h"
#include "client/ui/screen.h"

namespace drovik {

class CycleButton;
struct ScreenServices;

class ManageServerScreen : public Screen {
public:
    ManageServerScreen(ScreenNavigator& navigator, ScreenServices& services, std::string titleKey, ServerEntry entry,
                       std::function<void(bool, const ServerEntry&)> result);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Escape: the same as Cancel.
    void onClose() override;
    // Done (ok) or Cancel: Done with an address that does not parse does nothing.
    void finish(bool ok);

    const ServerEntry& entry() const { return entry_; }
    Button* doneButton() const { return doneButton_; }
    EditBox* nameBox() const { return nameBox_; }
    EditBox* addressBox() const { return addressBox_; }
    CycleButton* packButton() const { return packButton_; }

private:
    ScreenServices& services_;
    std::string titleKey_;
    ServerEntry entry_;
    std::function<void(bool, const ServerEntry&)> result_;
    std::string nameText_;
    std::string addressText_;
    Button* doneButton_ = nullptr;
    EditBox* nameBox_ = nullptr;
    EditBox* addressBox_ = nullptr;
    CycleButton* packButton_ = nullptr;
};

class DirectJoinScreen : public Screen {
public:
    DirectJoinScreen(ScreenNavigator& navigator, ScreenServices& services, std::function<void(const std::string&)> result);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // Enter or keypad Enter in the address box joins while Join is active.
    bool keyPressed(int key, int mods) override;
    // With an address that parses: closes, then hands on the text as typed.
    void join();

    Button* joinButton() const { return joinButton_; }
    EditBox* addressBox() const { return addressBox_; }

private:
    ScreenServices& services_;
    std::function<void(const std::string&)> result_;
    Button* joinButton_ = nullptr;
    EditBox* addressBox_ = nullptr;
};

}  // namespace drovik
