#pragma once

#include <QColor>
#include <kColorPicker/KColorPicker.h>

class QWidget;

// The viewer's colour button: a tool button with a popup of standard colours and a cell that opens
// the colour dialog. Setting the colour from code does not emit colorChanged; a user's pick emits it
// once with the picked colour.
class QtColorPicker : public kColorPicker::KColorPicker
{
    Q_OBJECT

public:
    // columns: -1 lets the popup choose its width; enableColorDialog: offer the "more colours" dialog.
    // The popup always lays out its cells itself and always offers the dialog, so both are kept only
    // as the caller's wish.
    explicit QtColorPicker(QWidget* parent = nullptr, int columns = -1, bool enableColorDialog = true);

    // Fills the popup with the standard colours (a fresh button already holds them).
    void setStandardColors();
    void setCurrentColor(const QColor& color);
    QColor currentColor() const;

    int columns() const { return m_columns; }
    bool colorDialogEnabled() const { return m_colorDialog; }

    // colorChanged(const QColor&) comes from the button this adapts.

private:
    int m_columns;
    bool m_colorDialog;
};
