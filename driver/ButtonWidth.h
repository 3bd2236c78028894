#pragma once

class QPushButton;

// Fixes `button` at `width` where its caption shows whole at that width in the button's font, and
// otherwise at the width the caption needs, so that a larger desktop font never cuts a caption.
void setFixedWidthForText(QPushButton* button, int width);
