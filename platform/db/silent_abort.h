#pragma once

// The silent abort, kelmora::db::SilentAbort, lives with the other errors of
// the database layer.
#include "platform/db/errors.h"
