#pragma once
// What the options screen tests share: a fixture with the fixed-advance font, a recording
// navigator, live options and services, and the readers of a list's controls.
#include <gtest/gtest.h>

#include <string>

#include "client/app/core/game_options.h"
#include "client/ui/font.h"
#include "client/ui/list_screen.h"
#include "client/ui/screen_services.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik::optionstest {

// A slider's or a button's label.
inline std::string labelOf(const Widget& w) {
    if (auto* slider = dynamic_cast<const SliderWidget*>(&w)) return slider->label;
    if (auto* button = dynamic_cast<const Button*>(&w)) return button->label;
    return "?";
}

class ScreenFixture : public ::testing::Test {
protected:
    Font font{uitest::fixedFontData(false)};
    uitest::FakeUiContext ui{font};
    uitest::RecordingNavigator navigator{ui};
    GameOptions options;
    ScreenServices services;

    // The control at that column of that list row.
    static Widget& control(ListScreen& screen, size_t row, size_t column) {
        return *dynamic_cast<ListRow&>(*screen.list->rows.at(row)).widgets.at(column);
    }
    // A press at the control's middle, as the list would hand it on.
    static void press(Widget& w) { ASSERT_TRUE(w.mouseClicked(w.x + w.width / 2.0, w.y + 10, 0)); }
};

}  // namespace drovik::optionstest
