// Recognisers not built yet: each declines every frame.
#include "ir_signal.h"

void Signal::tryXMP() {}
void Signal::tryZenith() {}
void Signal::tryX10() {}
void Signal::tryXX() {}
void Signal::tryTDC() {}
void Signal::trySejin() {}
void Signal::tryQ1() {}
void Signal::tryQ2() {}
void Signal::tryDirecTV() {}
void Signal::trySomfy() {}
void Signal::tryRC5() {}
void Signal::tryRC6() {}
void Signal::tryCanalSat() {}
void Signal::tryNokia() {}
void Signal::tryPCTV() {}
void Signal::tryF12() {}
void Signal::trySony() {}
void Signal::trySingleBurstSize() {}
void Signal::tryGXB() {}
void Signal::tryAirboard() {}
void Signal::tryAirAsync() {}
void Signal::tryAK() {}
void Signal::trySunfire() {}
void Signal::tryGrundig16() {}
void Signal::tryPid13() {}
void Signal::tryLutron() {}
void Signal::tryElan() {}
void Signal::tryBryston() {}
void Signal::tryHumax() {}
void Signal::tryAdNotam() {}
