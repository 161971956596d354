#include "interrupt.h"

#include <csignal>

namespace {

volatile sig_atomic_t raised = 0;

} // namespace

void interrupt_raise(void)
{
    raised = 1;
}

int interrupt_raised(void)
{
    return raised;
}
