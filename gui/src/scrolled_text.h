// Keeps a message box with a long informative text on the screen.
#pragma once

class QMessageBox;

// Moves the box's informative text into an area that scrolls where the
// text is taller than half or wider than two thirds of the available room
// of the screen the box opens on; the text itself is left as it is.
void scrollInformativeText(QMessageBox &box);
