// The advancements a local world grants itself: the check of the tree's tick, inventory and
// dimension criteria, and the chat's announcement of each one completed.
#include "client/app/core/translation_format.h"
#include "client/data/advancements.h"
#include "client/net/text_component.h"
#include "client/resources/language.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

const char* dimensionName(int32_t dimension) {
    if (dimension == 1) return "the_nether";
    if (dimension == 2) return "the_end";
    return "overworld";
}

// "story/mine_stone" names its title "story.mine_stone": only the first "/" becomes a "."; an id
// without one, or whose only "/" ends it, stays whole.
std::string titleKeyPart(const std::string& id) {
    const size_t slash = id.find('/');
    if (slash == std::string::npos || slash + 1 == id.size()) return id;
    return id.substr(0, slash) + "." + id.substr(slash + 1);
}

}  // namespace

void GameSession::checkAdvancements() {
    if (!advancements || isRemote()) return;
    AdvancementContext state;
    for (const ItemStack& stack : inventory.items)
        if (!stack.isEmpty()) state.inventory.insert(stack.info().name);
    state.dimension = dimensionName(dimension);
    // The tree records the id; it is taken out again so that the announcement sees it as new.
    advancements->update(completedAdvancements, state, [this](const AdvancementDef& def) {
        completedAdvancements.erase(def.id);
        announceAdvancement(def.id);
    });
}

void GameSession::announceAdvancement(const std::string& id) {
    if (!completedAdvancements.insert(id).second) return;
    if (!gameRuleIsTrue("show_advancement_messages")) return;
    const auto translate = [this](const std::string& key) {
        return services.language ? services.language->translate(key) : key;
    };
    const std::string title = translate("advancements." + titleKeyPart(id) + ".title");
    // Both texts come from the language files: a pattern that repeats a long title stops where
    // every chat text does.
    addChatMessage(fillPlaceholders(translate("chat.type.advancement.task"), {services.playerName, "[" + title + "]"},
                                    net::kTextMaxBytes));
}

}  // namespace drovik
