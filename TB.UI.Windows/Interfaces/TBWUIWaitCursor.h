// Nested busy sections: the watch cursor shows while commands and long clicks run.
#pragma once

#include "TBTypes.h"

// Only the outermost pair changes the cursor. Under the global lock.
void TBWUIBeginWaitCursor();
// The outermost end shows the arrow again and gives the memory watch a chance to run; an error
// the caller is passing up stays on the list.
void TBWUIEndWaitCursor();
// The nesting depth: 0 outside every busy section.
i32 TBWUIGetWaitCursorDepth();
