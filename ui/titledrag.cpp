/*
 * Turns mouse events into window moves through a drag flag and a cursor offset that the caller
 * keeps between calls.
 */
#include "ui/titledrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace titledrag {

bool Press(const QWidget& window, const QRect& strip, const QMouseEvent& event, bool& bDragging,
           QPoint& dragOffset)
{
    if (event.pos().y() > strip.bottom() || event.pos().x() > strip.right())
        return false;
    bDragging = true;
    dragOffset = event.globalPos() - window.pos();
    return true;
}

void Move(QWidget& window, const QMouseEvent& event, bool bDragging, QPoint& dragOffset)
{
    if (!bDragging || event.buttons() == Qt::NoButton)
        return;
    // With the window at (400, 280), a press at (500, 300) stores (100, 20); a cursor at (520,
    // 310) then gives (420, 290).
    const QPoint target = event.globalPos() - dragOffset;
    if (target.manhattanLength() <= QApplication::startDragDistance())
        return;
    window.move(target);
    // Taken from the position the window really has after the move, which may differ from the
    // target.
    dragOffset = event.globalPos() - window.pos();
}

void Release(const QMouseEvent& event, bool& bDragging)
{
    if (event.button() == Qt::LeftButton)
        bDragging = false;
}

} // namespace titledrag
