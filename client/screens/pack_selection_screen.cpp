/*
 * Lets the player choose and order resource packs through two lists that a search box filters.
 * PackListModel is built from the options and the pack repository and holds the ids. The rows,
 * built as PackEntry objects, draw from the model but do not change it: a click queues a
 * PackAction. The screen applies the queue before its next draw or click, then refills both lists
 * from the model. Changes stay in the model until onClose writes the order to the options and
 * requests a reload if it differs.
 */
#include "client/screens/pack_selection_screen.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/shell.h"
#include "client/app/core/text.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/language.h"
#include "client/resources/pack_repository.h"
#include "client/screens/world_list_rows.h"
#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"
#include "client/ui/screen_services.h"
#include "client/ui/text_layout.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

// Leaves 2 pixels above and below the 32-pixel icon that render and mouseClicked place at y + 2.
constexpr int kPackRowHeight = 36;
// Id of the pack whose selected state onClose mirrors into the options' highContrast flag.
constexpr const char* kHighContrast = "high_contrast";

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// ---- the model ----

PackListModel::PackListModel(const PackRepository& packs, const std::vector<std::string>& optionsList) : packs_(packs) {
    // The options keep the lowest priority first, so the walk runs backwards to put the highest on
    // top. The first sighting wins, which is the last one in the options: a, b, a becomes a, b
    // here. Ids the repository does not know are dropped.
    for (auto it = optionsList.rbegin(); it != optionsList.rend(); ++it)
        if (packs_.find(*it) && !contains(selected_, *it)) selected_.push_back(*it);
    // Required packs can't be deselected, so they must be in the selection even when the options
    // omit them. Appending gives them the lowest priority.
    for (const auto& [id, pack] : packs_)
        if (pack.required && !contains(selected_, id)) selected_.push_back(id);
    // After this pass each repository id is in exactly one of the two lists, and the moves below
    // keep it so.
    for (const auto& [id, pack] : packs_)
        if (!contains(selected_, id)) available_.push_back(id);
}

int PackListModel::indexOf(const std::vector<std::string>& ids, const std::string& id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : int(it - ids.begin());
}

// A newly selected pack goes to the front, the highest priority. An id that is not available is
// ignored, so queuing the same selection twice does no harm.
void PackListModel::select(const std::string& id) {
    const int at = indexOf(available_, id);
    if (at < 0) return;
    available_.erase(available_.begin() + at);
    selected_.insert(selected_.begin(), id);
}

// canDeselect has already proved the id is in selected_, so indexOf can't return -1 here and the
// iterator passed to erase is valid.
void PackListModel::deselect(const std::string& id) {
    if (!canDeselect(id)) return;
    selected_.erase(selected_.begin() + indexOf(selected_, id));
    available_.insert(available_.begin(), id);
}

void PackListModel::moveUp(const std::string& id) {
    const int at = indexOf(selected_, id);
    // Rules out both the top row (0) and an unknown id (-1), neither of which has a row above to
    // swap with.
    if (at > 0) std::swap(selected_[size_t(at)], selected_[size_t(at - 1)]);
}

void PackListModel::moveDown(const std::string& id) {
    const int at = indexOf(selected_, id);
    // The sign test must come first: -1 cast to size_t and increased by 1 wraps to 0, which would
    // pass the size test.
    if (at >= 0 && size_t(at) + 1 < selected_.size()) std::swap(selected_[size_t(at)], selected_[size_t(at + 1)]);
}

bool PackListModel::isSelected(const std::string& id) const { return indexOf(selected_, id) >= 0; }
bool PackListModel::isAvailable(const std::string& id) const { return indexOf(available_, id) >= 0; }

// False as well when the repository has no pack of this id, since there is then no required flag
// to consult.
bool PackListModel::canDeselect(const std::string& id) const {
    const PackInfo* pack = packs_.find(id);
    return pack && isSelected(id) && !pack->required;
}

bool PackListModel::canMoveUp(const std::string& id) const { return indexOf(selected_, id) > 0; }

bool PackListModel::canMoveDown(const std::string& id) const {
    const int at = indexOf(selected_, id);
    return at >= 0 && size_t(at) + 1 < selected_.size();
}

// Reverses back to the options' direction, undoing the reversal in the constructor: a, b on screen
// is stored as b, a.
std::vector<std::string> PackListModel::optionsOrder() const { return {selected_.rbegin(), selected_.rend()}; }

// ---- a row ----

PackEntry::PackEntry(PackSelectionScreen& screen, const PackInfo& pack)
    : Entry(kPackRowHeight), pack(pack), screen_(screen) {}

void PackEntry::render(GuiGraphics& g, const Rect& r, int mouseX, int mouseY, const EntryState& state) {
    const int x = r.x, y = r.y, w = r.width;
    // A dark red backing for a pack that does not fit, drawn before the icon and the text so that
    // they stay on top of it.
    if (pack.compatibility != PackCompatibility::Compatible) g.renderer.fillRect(float(x + 1), float(y + 1), float(x + w - 1), float(y + 35), 0xFF770000);
    const Texture& icon = screen_.iconTexture(pack, g);
    // The source region is the whole texture, so an icon of another size is scaled into the 32 by
    // 32 square.
    g.blitRegion(icon, x + 2, y + 2, 0, 0, 32, 32, icon.width(), icon.height(), icon.width(), icon.height(), 0xFFFFFFFF);
    // The selected row of a focused list counts too, so keyboard users see the arrows without
    // hovering.
    const bool highlighted = state.hovered || (state.selected && state.listFocused);
    if (highlighted) {
        g.renderer.fillRect(float(x + 2), float(y + 2), float(x + 34), float(y + 34), 0xA0909090);
        const int dx = mouseX - (x + 2), dy = mouseY - (y + 2);
        const bool over = dx >= 0 && dx < 32 && dy >= 0 && dy < 32;
        // Each arrow sprite covers the full icon square, so several can be laid over one another.
        // The pointer being in an arrow's zone switches to the highlighted sprite and asks for the
        // hand cursor.
        const auto arrow = [&](const char* name, bool highlighted) {
            g.blitSprite(std::string("transferable_list/") + name + (highlighted ? "_highlighted" : ""), x + 2, y + 2, 32,
                         32, 0xFFFFFFFF);
            if (highlighted) g.requestedCursor = int(CursorKind::PointingHand);
        };
        const PackListModel& model = screen_.model();
        if (screen_.inAvailableList(pack)) {
            arrow("select", over);
        } else {
            // The left half of the icon deselects, the upper right quarter moves up and the lower
            // right quarter moves down: dx 20, dy 10 lights move_up. mouseClicked tests the same
            // zones, so change both together.
            if (model.canDeselect(pack.id)) arrow("unselect", over && dx < 16);
            if (model.canMoveUp(pack.id)) arrow("move_up", over && dx >= 16 && dy < 16);
            if (model.canMoveDown(pack.id)) arrow("move_down", over && dx >= 16 && dy >= 16);
        }
    }
    // Text starts 36 pixels in, so a width of w - 39 leaves 3 pixels free at the right edge.
    const Texts texts = shownTexts(highlighted, g.font, w - 39);
    g.drawString(texts.title, float(x + 36), float(y + 3), 0xFFFFFFFF, true);
    for (size_t i = 0; i < texts.lines.size(); ++i)
        g.drawString(texts.lines[i], float(x + 36), float(y + 14 + 9 * int(i)), pack.descriptionColour, true);
}

PackEntry::Texts PackEntry::shownTexts(bool highlighted, const Font& font, int textWidth) const {
    std::string title = pack.title, description = pack.description;
    if (highlighted && pack.compatibility != PackCompatibility::Compatible) {
        UiContext& ui = screen_.navigator.uiContext();
        title = ui.translate("pack.incompatible");
        description = ui.translate(pack.compatibility == PackCompatibility::TooOld   ? "pack.incompatible.old"
                                   : pack.compatibility == PackCompatibility::TooNew ? "pack.incompatible.new"
                                                                                     : "pack.incompatible.unknown");
    }
    Texts texts;
    texts.title = truncateWithEllipsis(font, title, textWidth);
    texts.lines = wrapText(font, description, textWidth);
    // Only two lines fit in the row. The second is joined with the third before truncating, so
    // that the ellipsis shows where text was left out; further lines are dropped.
    if (texts.lines.size() > 2) {
        texts.lines[1] = truncateWithEllipsis(font, texts.lines[1] + " " + texts.lines[2], textWidth);
        texts.lines.resize(2);
    }
    return texts;
}

// Handles left clicks on the icon square and returns 0 for clicks it does not use. It queues the
// action instead of changing the model, so the rows are not replaced while one of them is still
// handling its click.
int PackEntry::mouseClicked(const Rect& r, double mx, double my, int button) {
    const double dx = mx - (r.x + 2), dy = my - (r.y + 2);
    if (button != 0 || dx < 0 || dx >= 32 || dy < 0 || dy >= 32) return 0;
    const PackListModel& model = screen_.model();
    if (screen_.inAvailableList(pack)) {
        screen_.queueAction(PackActionKind::Select, pack);
        return kTaken;
    }
    if (model.canDeselect(pack.id) && dx < 16) {
        screen_.queueAction(PackActionKind::Deselect, pack);
        return kTaken;
    }
    // The left half of a pack that can't be deselected does nothing, rather than falling through
    // to the move arrows.
    if (dx < 16) return 0;
    if (dy < 16) {
        if (!model.canMoveUp(pack.id)) return 0;
        screen_.queueAction(PackActionKind::MoveUp, pack);
        return kTaken;
    }
    if (!model.canMoveDown(pack.id)) return 0;
    screen_.queueAction(PackActionKind::MoveDown, pack);
    return kTaken;
}

// ---- the screen ----

namespace {

// The services' pack list scanned again; an empty one where the services have none.
const PackRepository& rescanned(PackRepository* packs) {
    // Static because the model keeps a reference to the repository it is given, which must outlive
    // the screen.
    static const PackRepository none{};
    if (!packs) return none;
    packs->rescan();
    return *packs;
}

}  // namespace

// The rescan runs while model_ is being initialised, so the model sees the packs now on disk.
// Without options the selection starts with just the required packs.
PackSelectionScreen::PackSelectionScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator),
      services_(services),
      model_(rescanned(services.packs), services.options ? services.options->resourcePacks : std::vector<std::string>{}) {}

bool PackSelectionScreen::inAvailableList(const PackInfo& pack) const { return model_.isAvailable(pack.id); }

void PackSelectionScreen::init() {
    UiContext& ui = navigator.uiContext();
    const std::string title = ui.translate("resourcePack.title"), info = ui.translate("pack.dropInfo");
    addCenteredLabel(title, width / 2, 4, 0xFFFFFF);
    addCenteredLabel(info, width / 2, 17, 0xAAAAAA);
    // The search box is centred through the widest heading, at least 200. Integer halving can move
    // it by a pixel: width 428 and e 251 give 88 + 125 - 100 = 113, where plain centring gives
    // 114.
    const int e = std::max({ui.font().width(title), ui.font().width(info), 200});
    EditBox* search = addEditBox({(width - e) / 2 + e / 2 - 100, 30, 200, 15}, ui.translate("gui.packSelection.search"), 32);
    // Puts the earlier filter back when the screen is laid out again. The handler is attached
    // afterwards, so this does not count as typing.
    search->setValue(filter_);
    search->onChange = [this](const std::string& text) {
        // Stored in lower case because matchesFilter lowers the pack texts before comparing.
        filter_ = toLower(text);
        needsRebuild_ = true;
    };
    // The lists lie 15 pixels either side of the middle and end at height - 33, which is 7 pixels
    // above the buttons.
    availableList_ = addScrollList(width / 2 - 215, 49, 200, height - 82, kPackRowHeight, 0, 1, true, true);
    selectedList_ = addScrollList(width / 2 + 15, 49, 200, height - 82, kPackRowHeight, 0, 1, true, true);
    // Two 150-pixel buttons with an 8-pixel gap make 308.
    const int x = (width - 308) / 2;
    addButton(ui.translate("pack.openFolder"), {x, height - 26, 150, 20}, [this] { openPackFolder(); });
    addButton(ui.translate("gui.done"), {x + 158, height - 26, 150, 20}, [this] { onClose(); });
    setFocused(search);
    // The new lists are still empty; the next render or click fills them.
    needsRebuild_ = true;
}

void PackSelectionScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    // Actions and the rebuild must come before the draw, so that the frame shows the result of the
    // last click.
    applyPendingActions();
    if (needsRebuild_) rebuildLists();
    Screen::render(g, mouseX, mouseY, frame);
}

bool PackSelectionScreen::mouseClicked(double x, double y, int button) {
    // Two clicks can arrive without a frame between them. Applying the first one here makes the
    // second hit the rows as they now stand.
    applyPendingActions();
    if (needsRebuild_) rebuildLists();
    return Screen::mouseClicked(x, y, button);
}

void PackSelectionScreen::queueAction(PackActionKind kind, const PackInfo& pack) { pending_.push_back({kind, pack.id}); }

void PackSelectionScreen::applyPendingActions() {
    if (pending_.empty()) return;
    for (const PackAction& action : pending_) {
        switch (action.kind) {
            case PackActionKind::Select: model_.select(action.packId); break;
            case PackActionKind::Deselect: model_.deselect(action.packId); break;
            case PackActionKind::MoveUp: model_.moveUp(action.packId); break;
            case PackActionKind::MoveDown: model_.moveDown(action.packId); break;
        }
        // Remembers the last pack acted on, so that rebuildLists can move the focus along with it,
        // even into the other list.
        focusId_ = action.packId;
    }
    pending_.clear();
    needsRebuild_ = true;
}

int PackSelectionScreen::fillList(ScrollList& list, const std::vector<std::string>& ids, const char* headingKey) {
    list.clear();
    const std::string heading = services_.language ? services_.language->translate(headingKey) : std::string(headingKey);
    list.addEntry(std::make_unique<HeadingEntry>(heading, 13));
    list.clampScroll();
    int focused = -1;
    for (const std::string& id : ids) {
        // Packs that are missing or filtered out get no row but stay in the model, so a search
        // never alters the selection or its order.
        const PackInfo* pack = services_.packs ? services_.packs->find(id) : nullptr;
        if (!pack || !matchesFilter(*pack)) continue;
        // Taken before the entry is added, so it is the index that entry will get. The heading
        // holds row 0, so the first pack is row 1.
        if (id == focusId_) focused = int(list.rows.size());
        list.addEntry(std::make_unique<PackEntry>(*this, *pack));
        list.clampScroll();
    }
    return focused;
}

void PackSelectionScreen::rebuildLists() {
    if (!availableList_ || !selectedList_) return;
    const int available = fillList(*availableList_, model_.available(), "pack.available.title");
    const int selected = fillList(*selectedList_, model_.selected(), "pack.selected.title");
    // The acted-on pack is in one list at most. When neither list shows it, or there was no
    // action, the focus stays where it was, which lets the player keep typing in the search box.
    if (selected >= 0) {
        selectedList_->selected = selected;
        setFocused(selectedList_);
    } else if (available >= 0) {
        availableList_->selected = available;
        setFocused(availableList_);
    }
    // Cleared so that a later rebuild caused by typing does not pull the focus back to this pack.
    focusId_.clear();
    needsRebuild_ = false;
}

// Matches when the filter occurs anywhere in the id, title or description; an empty filter matches
// every pack.
bool PackSelectionScreen::matchesFilter(const PackInfo& pack) const {
    if (filter_.empty()) return true;
    for (const std::string* text : {&pack.id, &pack.title, &pack.description})
        if (toLower(*text).find(filter_) != std::string::npos) return true;
    return false;
}

// Each pack's own icon becomes a texture once, on first use, and is kept for the life of the
// screen. References into an unordered_map survive later insertions, so the returned one stays
// valid. Packs without a usable icon share one picture.
Texture& PackSelectionScreen::iconTexture(const PackInfo& pack, GuiGraphics& g) {
    if (pack.icon && pack.icon->width > 0 && pack.icon->height > 0) {
        auto it = iconCache_.find(pack.id);
        if (it == iconCache_.end()) it = iconCache_.emplace(pack.id, Texture(*pack.icon, false)).first;
        return it->second;
    }
    return g.textures.get("misc/unknown_pack.png");
}

void PackSelectionScreen::onClose() {
    if (services_.options) {
        // The old list is copied for the comparison below. Dropped unknown ids or added required
        // packs also count as a change, so a reload can follow even if the player touched nothing.
        const std::vector<std::string> before = services_.options->resourcePacks;
        services_.options->resourcePacks = model_.optionsOrder();
        services_.options->highContrast = model_.isSelected(kHighContrast);
        // The options already hold the new order at this point, so a reload that reads them finds
        // it.
        if (services_.options->resourcePacks != before && services_.applyResourcePacks) services_.applyResourcePacks();
    }
    navigator.closeScreen();
}

void PackSelectionScreen::openPackFolder() {
    if (!services_.packs) return;
    const std::filesystem::path folder = services_.packs->resourcePacksFolder();
    // A failure to create the folder is not reported; the shell is asked to open the path
    // regardless.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    shellOpen(folder.string());
}

}  // namespace drovik
