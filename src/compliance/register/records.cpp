/*
 * Gives the register's default state and the comparison of project names that ignores ASCII case.
 */
#include "compliance/register/records.h"

#include <algorithm>

namespace velmora {

AppState default_state()
{
    return AppState{};
}

bool same_project_name(std::string_view a, std::string_view b)
{
    // Only A–Z are lowered: "Prova" equals "PROVA", but bytes outside A–Z, such as accented
    // letters, are compared as they are.
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return fold(x) == fold(y);
           });
}

}  // namespace velmora
