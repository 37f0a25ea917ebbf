// Moved to platform/text/utf.h so that the UI library can use it; this forward stays only
// until every caller includes the new path.
#pragma once
#include "platform/text/utf.h"
