// The player list and teams as the HUD and chat show them: display names dressed by teams, name
// tags hidden by team rules, and the list in the server's order.
#include <algorithm>
#include <tuple>

#include "client/net/multiplayer_client.h"

namespace drovik::net {

// Looks a player up through an index from member name to the teams listing it, rebuilt only when
// `teamsChanged` is set. The index holds pointers into `teams`, so a change to that map has to set
// the flag before the next lookup, or stale pointers are followed. Returns null for a name in no
// team.
const Team* MultiplayerClient::teamOf(const std::string& name) const {
    if (teamsChanged) {
        teamIndex.clear();
        for (const auto& [teamName, team] : teams)
            for (const std::string& member : team.members) teamIndex[member].insert(&team);
        teamsChanged = false;
    }
    // A name listed by several teams belongs to the last by name.
    auto it = teamIndex.find(name);
    return it == teamIndex.end() || it->second.empty() ? nullptr : *it->second.rbegin();
}

std::vector<TextSpan> MultiplayerClient::displayName(const UuidBytes& uuid) const {
    auto info = playerInfos.find(uuid);
    if (info == playerInfos.end()) return {};
    std::vector<TextSpan> base = info->second.displayName;
    if (base.empty()) base.push_back(TextSpan{info->second.name});
    // Teams list members by the plain name, so the lookup uses that even when a display name
    // replaces it on screen.
    const Team* team = teamOf(info->second.name);
    if (!team) return base;
    std::vector<TextSpan> out = team->prefix;
    for (TextSpan& span : base) {
        // A span's own colour wins over the team's; the range test also keeps -1 from indexing the
        // colour table.
        if (!span.hasColour && team->colour >= 0 && team->colour <= 15) {
            span.rgb = kTextColours[static_cast<size_t>(team->colour)].rgb;
            span.hasColour = true;
        }
        out.push_back(std::move(span));
    }
    out.insert(out.end(), team->suffix.begin(), team->suffix.end());
    return out;
}

bool MultiplayerClient::nameTagVisible(const UuidBytes& uuid) const {
    auto info = playerInfos.find(uuid);
    if (info == playerInfos.end()) return true;
    const Team* team = teamOf(info->second.name);
    if (!team) return true;
    auto self = playerInfos.find(playerUuid);
    const Team* own = self == playerInfos.end() ? nullptr : teamOf(self->second.name);
    const std::string& rule = team->nameTagVisibility;
    if (rule == "never") return false;
    // Pointers can be compared because both come from `teams`. If the local player has no team,
    // `own` is null: this rule then shows the tag and the next one hides it.
    if (rule == "hideForOwnTeam") return team != own;
    if (rule == "hideForOtherTeams") return team == own;
    return true;
}

std::vector<PlayerInfo> MultiplayerClient::listedPlayers(size_t maximum) const {
    struct Entry {
        int32_t listOrder;
        bool spectator;
        std::string team;
        std::string name;
        const PlayerInfo* info;
    };
    std::vector<Entry> entries;
    for (const auto& [uuid, info] : playerInfos) {
        if (!info.listed) continue;
        const Team* team = teamOf(info.name);
        std::string lower = info.name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        entries.push_back({info.listOrder, info.gameMode == 3, team ? team->name : std::string(), std::move(lower), &info});
    }
    const size_t n = std::min(maximum, entries.size());
    // Only the first `n` places are put in order, which is enough because the rest are dropped.
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n), entries.end(),
                      [](const Entry& a, const Entry& b) {
                          // `listOrder` is swapped between the sides, so higher values come first:
                          // 5 precedes 0. Ties go to non-spectators, then team name, with teamless
                          // players' empty string first, then lowercased name.
                          return std::tie(b.listOrder, a.spectator, a.team, a.name) <
                                 std::tie(a.listOrder, b.spectator, b.team, b.name);
                      });
    std::vector<PlayerInfo> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(*entries[i].info);
    return out;
}

}  // namespace drovik::net
