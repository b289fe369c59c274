/*
 * Fills an options list with seven toggles and a two-way choice, set out in pairs. Initial values
 * come from options(), or are true when it is null; each callback asks for options() again when it
 * runs, so no pointer to them is kept.
 */
#include "client/screens/skin_customization_screen.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/widget.h"

namespace drovik {

SkinCustomizationScreen::SkinCustomizationScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.skinCustomisation.title", services) {}

void SkinCustomizationScreen::addOptions() {
    // The order must match modelParts, since one index serves both.
    static const char* const kParts[] = {"cape", "jacket", "left_sleeve", "right_sleeve", "left_pants_leg", "right_pants_leg",
                                         "hat"};
    std::vector<std::unique_ptr<Widget>> widgets;
    for (size_t i = 0; i < 7; ++i) {
        const bool value = options() ? options()->modelParts[i] : true;
        widgets.push_back(makeToggle(std::string("options.modelPart.") + kParts[i], value, 150, [this, i](bool on) {
            if (GameOptions* o = options()) o->modelParts[i] = on;
        }));
    }
    const bool right = options() ? options()->mainHandRight : true;
    widgets.push_back(makeChoice("options.mainHand", {"options.mainHand.left", "options.mainHand.right"}, right ? 1 : 0, 150,
                                 [this](int index) {
                                     if (GameOptions* o = options()) o->mainHandRight = index == 1;
                                 }));
    // Seven toggles and the choice make eight; an odd number would make i + 1 read past the end.
    for (size_t i = 0; i < widgets.size(); i += 2) addPair(std::move(widgets[i]), std::move(widgets[i + 1]));
}

}  // namespace drovik
