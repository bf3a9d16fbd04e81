#include "compliance/register/records.h"

namespace velmora {

AppState default_state()
{
    return AppState{};
}

}  // namespace velmora
