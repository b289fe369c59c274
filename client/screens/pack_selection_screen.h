#pragma once
// The resource pack choice: the available packs on the left, the selected ones on the right
// (highest priority on top), both filtered by a search box; a row's icon shows the transfer
// arrows that select, deselect or move its pack. Nothing applies while the screen is open: on
// Done or Escape the new order goes into the options and, when it changed, a resource reload is
// requested. Main thread.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/render/gl/gl_resources.h"
#include "client/ui/screen.h"
#include "client/ui/scroll_list.h"

namespace drovik {

class Font;
class PackRepository;
struct PackInfo;
struct ScreenServices;

// The two lists of pack ids: selected (highest priority first) and available.
class PackListModel {
public:
    // From the options' list (lowest priority first): known ids, the last of repeated ones
    // deciding the place; then required packs missing from it at the bottom; the rest available
    // in id order.
    PackListModel(const PackRepository& packs, const std::vector<std::string>& optionsList);

    void select(const std::string& id);
    void deselect(const std::string& id);
    void moveUp(const std::string& id);
    void moveDown(const std::string& id);
    bool isSelected(const std::string& id) const;
    bool isAvailable(const std::string& id) const;
    bool canDeselect(const std::string& id) const;
    bool canMoveUp(const std::string& id) const;
    bool canMoveDown(const std::string& id) const;
    // The selection lowest priority first, as the options keep it.
    std::vector<std::string> optionsOrder() const;
    // The index of the id (byte-wise), or -1.
    static int indexOf(const std::vector<std::string>& ids, const std::string& id);

    const std::vector<std::string>& selected() const { return selected_; }
    const std::vector<std::string>& available() const { return available_; }

private:
    const PackRepository& packs_;
    std::vector<std::string> selected_;
    std::vector<std::string> available_;
};

enum class PackActionKind : uint8_t { Select = 0, Deselect = 1, MoveUp = 2, MoveDown = 3 };
struct PackAction {
    PackActionKind kind = PackActionKind::Select;
    std::string packId;
};

class PackSelectionScreen;

// One pack's row, 36 high: icon, title, two lines of description, the arrows over the icon.
class PackEntry : public ScrollList::Entry {
public:
    PackEntry(PackSelectionScreen& screen, const PackInfo& pack);

    // The title and the (at most two) description lines the row shows for a text width, the
    // incompatibility texts when it is highlighted and the pack does not fit.
    struct Texts {
        std::string title;
        std::vector<std::string> lines;
    };
    Texts shownTexts(bool highlighted, const Font& font, int textWidth) const;
    void render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState& state) override;
    int mouseClicked(const Rect& rowRect, double x, double y, int button) override;

    const PackInfo& pack;

private:
    PackSelectionScreen& screen_;
};

class PackSelectionScreen : public Screen {
public:
    // Rescans the pack folders first.
    PackSelectionScreen(ScreenNavigator& navigator, ScreenServices& services);

    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    // Writes the order (and "highContrast") into the options, asks for a reload when the list
    // changed, and closes.
    void onClose() override;

    void queueAction(PackActionKind kind, const PackInfo& pack);
    Texture& iconTexture(const PackInfo& pack, GuiGraphics& g);
    bool matchesFilter(const PackInfo& pack) const;

    const PackListModel& model() const { return model_; }
    ScrollList* availableList() const { return availableList_; }
    ScrollList* selectedList() const { return selectedList_; }
    const std::string& filter() const { return filter_; }
    // Whether the row belongs to the left list.
    bool inAvailableList(const PackInfo& pack) const;

private:
    void applyPendingActions();
    void rebuildLists();
    // Fills one list under its heading; the row index of the focused pack, or -1.
    int fillList(ScrollList& list, const std::vector<std::string>& ids, const char* headingKey);
    void openPackFolder();

    ScreenServices& services_;
    PackListModel model_;
    std::unordered_map<std::string, Texture> iconCache_;
    ScrollList* availableList_ = nullptr;
    ScrollList* selectedList_ = nullptr;
    std::string filter_;
    bool needsRebuild_ = true;
    std::vector<PackAction> pending_;
    std::string focusId_;
};

}  // namespace drovik
