#include "TextFit.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

// Room left between a moved text and the widget after it, as the form's layouts space their items.
constexpr int spacing = 6;

bool holdsText(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QCheckBox*>(widget);
}

// One pass works along x; the other sees every rectangle mirrored about the diagonal and so works
// along y with the same code.
QRect along(const QRect& r, bool vertical)
{
    return vertical ? QRect(r.y(), r.x(), r.height(), r.width()) : r;
}

QRect rectOf(const QWidget* widget, bool vertical)
{
    return along(widget->geometry(), vertical);
}

void place(QWidget* widget, const QRect& r, bool vertical)
{
    widget->setGeometry(along(r, vertical));
}

QSize extent(const QList<QWidget*>& children)
{
    QSize size(0, 0);
    for (const QWidget* child : children)
        size = size.expandedTo(QSize(child->geometry().right() + 1, child->geometry().bottom() + 1));
    return size;
}

void fitAlong(const QList<QWidget*>& children, bool vertical)
{
    QList<QWidget*> texts;
    for (QWidget* child : children)
        if (holdsText(child))
            texts.append(child);
    // In order along the axis: room opened for a text only moves what lies beyond its start, so
    // every text is measured where it finally stays.
    std::stable_sort(texts.begin(), texts.end(), [vertical](const QWidget* a, const QWidget* b) {
        return rectOf(a, vertical).x() < rectOf(b, vertical).x();
    });

    for (QWidget* text : texts) {
        const QRect own = rectOf(text, vertical);
        // The size hint is the text's extent plus what the widget draws around it (a check box's
        // indicator, a label's margin).
        const QSize hint = text->sizeHint();
        const int need = vertical ? hint.height() : hint.width();
        if (own.width() < need)
            place(text, QRect(own.x(), own.y(), need, own.height()), vertical);
        else if (vertical)
            continue; // a caption may overlap the box under it by design; only a taller text needs room
        const int end = own.x() + need;

        int blockedAt = INT_MAX;
        for (const QWidget* other : children) {
            const QRect r = rectOf(other, vertical);
            const bool besideIt = r.top() <= own.bottom() && own.top() <= r.bottom();
            if (other != text && besideIt && r.x() > own.x() && r.x() < end)
                blockedAt = std::min(blockedAt, r.x());
        }
        if (blockedAt == INT_MAX)
            continue;

        const int room = end - blockedAt + spacing;
        for (QWidget* other : children) {
            QRect r = rectOf(other, vertical);
            if (r.x() >= blockedAt)
                r.translate(room, 0);
            else if (r.right() >= blockedAt && !holdsText(other))
                r.setWidth(r.width() + room);
            else
                continue;
            place(other, r, vertical);
        }
    }
}

} // namespace

QSize fitTextsToGeometry(QWidget* container)
{
    const QList<QWidget*> children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // A style may set its own fonts when it polishes a widget; measure what will be drawn.
    for (QWidget* child : children)
        child->ensurePolished();
    const QSize before = extent(children);
    fitAlong(children, false);
    fitAlong(children, true);
    return (extent(children) - before).expandedTo(QSize(0, 0));
}
