#pragma once

// The automatic check: operation files dropped by linked software into the inbox folder,
// read, checked by the operation rules, recorded, and moved to "processed" or "rejected".
// One header for the whole of it; each step has its own in this folder.

#include "compliance/operations/inbox/archive.h"
#include "compliance/operations/inbox/archive_names.h"
#include "compliance/operations/inbox/poll.h"
#include "compliance/operations/inbox/read.h"
#include "compliance/operations/inbox/recovery.h"
#include "compliance/operations/inbox/rejected.h"
#include "compliance/operations/inbox/take.h"
#include "compliance/register/register_file.h"
