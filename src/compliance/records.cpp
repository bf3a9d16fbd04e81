/*
 * Gives the starting application state, a value-initialised AppState.
 */
#include "compliance/records.h"

namespace velmora {

AppState default_state()
{
    return AppState{};
}

}  // namespace velmora
