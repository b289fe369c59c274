#pragma once
// The press function of a button that opens another menu: each call makes a new X with the
// navigator and the services and hands it to the navigator, so closing X returns to the screen
// that opened it. Main thread.
#include <functional>
#include <memory>

#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;

template <class X>
std::function<void()> openScreen(ScreenNavigator& navigator, ScreenServices& services) {
    return [&navigator, &services] { navigator.setScreen(std::make_unique<X>(navigator, services)); };
}

}  // namespace drovik
