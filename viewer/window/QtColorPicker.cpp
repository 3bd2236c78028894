#include "QtColorPicker.h"

QtColorPicker::QtColorPicker(QWidget* parent, int columns, bool enableColorDialog)
    : kColorPicker::KColorPicker(false, parent)
    , m_columns(columns)
    , m_colorDialog(enableColorDialog)
{
}

void QtColorPicker::setStandardColors()
{
    // resetColors may change the shown colour; the caller sets its own right after.
    const QColor keep = color();
    resetColors(false);
    setColor(keep);
}

void QtColorPicker::setCurrentColor(const QColor& color)
{
    setColor(color);
}

QColor QtColorPicker::currentColor() const
{
    return color();
}
