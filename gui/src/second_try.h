// One lost reply is not a failure: a request to the open receiver whose
// first try fails is sent once more. The library sends a sync ahead of a
// request whose reply is still owed, so the second try gets its own answer.
#pragma once

// The first result that is not negative, or the second try's failure.
// Only for requests that may be sent twice (a read, ending a mode).
int askTwice(int (*request)());
