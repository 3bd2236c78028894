#include "ButtonWidth.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

void setFixedWidthForText(QPushButton* button, int width)
{
    // A style may set its own font when it polishes a widget; measure what will be drawn.
    button->ensurePolished();
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    // The option carries no caption: some styles give every captioned button a minimum width far
    // beyond what a short caption needs.
    QStyleOptionButton option;
    option.initFrom(button);
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    option.rect.setSize(QSize(width, button->sizeHint().height()));
    const QStyle* style = button->style();
    // The style draws the caption inside the contents rectangle and cuts what sticks out.
    if (style->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() < text.width())
        width
            = std::max(width, style->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width());
    button->setFixedWidth(width);
}
