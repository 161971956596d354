// Recognisers not built yet: each declines every frame.
#include "ir_signal.h"

void Signal::tryXMP() {}
void Signal::tryZenith() {}
void Signal::tryXX() {}
void Signal::tryTDC() {}
void Signal::tryQ2() {}
void Signal::tryRC5() {}
void Signal::tryRC6() {}
void Signal::tryCanalSat() {}
void Signal::tryHumax() {}
void Signal::tryAdNotam() {}
