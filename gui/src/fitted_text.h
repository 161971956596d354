// Keeps a label's text readable whole, whatever its length.
#pragma once

class QLabel;

// Sizes the label's font for its text: the largest point size from
// `largest` down to `smallest` that holds the text on one line; a text
// that is too long even at `smallest` wraps at that size.
void fitTextSize(QLabel *label, int largest, int smallest);
