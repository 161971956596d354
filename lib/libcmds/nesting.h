// Readers of command lines (script, shell) run inside each other, up to a
// depth: past it the inner one is refused, instead of the stack running out.
#pragma once

// Enters one more level of readers: false, without entering, when they are
// nested as deeply as they may be.
bool cmd_reader_enter(void);
void cmd_reader_leave(void);
