#pragma once

#include <QSize>

class QWidget;

// Makes every label and check box that `container` places by fixed geometry show its whole text at
// its current font. A text that fits keeps its geometry. One that does not gets the width (and the
// height) its text needs; where the longer text would run under a widget to its right in the same row
// (or below it in the same column), that widget and everything at or beyond its edge move on, and a
// widget spanning that edge grows, so that rows and columns stay aligned. Returns how much the
// children's extent grew, by which a floating container must grow to show them all.
QSize fitTextsToGeometry(QWidget* container);
