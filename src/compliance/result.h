#pragma once

// Value-or-message results; the platform layer owns the type, the core uses it everywhere.

#include "platform/result.h"
