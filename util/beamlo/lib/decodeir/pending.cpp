// Recognisers not built yet: each declines every frame.
#include "ir_signal.h"

void Signal::tryXMP() {}
void Signal::tryZenith() {}
