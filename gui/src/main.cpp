/*
 * Program entry: passes the arguments to runVyrelGui and returns its result.
 */
#include "vyrel_gui.h"

int main(int argc, char **argv) {
    return runVyrelGui(argc, argv);
}
