#pragma once
// The chat's command line, coloured: the text to draw in place of the raw input while it holds a
// command, with the game's section-sign formatting codes embedded ("§", the two bytes C2 A7, and
// one character). Arguments take the colours of "bead6" by their number (aqua, yellow, green,
// light purple, gold, then again), each followed by the reset code; the words of the command stay
// plain; from the parse's failure on the rest of the line is red ("§c"). The line is parsed afresh
// on every call: the chat screen calls this for every frame it draws its input.
#include <string>
#include <string_view>

#include "client/session/commands/command_context.h"
#include "client/session/commands/command_tree.h"

namespace drovik {

// `text` is the whole input as UTF-8, "/" included. Without a tree, or when the text is empty or
// does not begin with "/", the text comes back unchanged.
std::string highlightCommand(const CommandTree* tree, const CommandContext& context, std::string_view text);

}  // namespace drovik
