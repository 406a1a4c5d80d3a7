// A FILE* whose bytes a test reads back: where a printer writes in tests.
#pragma once

#include "ui/memory_stream.h"

namespace tarvo::testing {

using MemoryStream = ui::MemoryStream;

}  // namespace tarvo::testing
