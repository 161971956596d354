// The program: start-up, the main window's event loop and the end.
#pragma once

int runVyrelGui(int argc, char **argv);
