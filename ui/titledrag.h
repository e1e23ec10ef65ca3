#pragma once

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QWidget;

// Moving a frameless window by its title strip. The window keeps the drag state; these
// functions apply the rules to it.
namespace titledrag {

// A press at most at the strip's bottom and right edges (window coordinates, any button)
// starts a drag: the offset is the cursor's global position minus the window's position.
// Returns whether it did.
bool Press(const QWidget& window, const QRect& strip, const QMouseEvent& event, bool& bDragging,
           QPoint& dragOffset);

// While a drag runs and some button is held, the window follows the cursor, except to a target
// whose |x| + |y| is within the start-drag distance.
void Move(QWidget& window, const QMouseEvent& event, bool bDragging, QPoint& dragOffset);

// Only the left button ends a drag.
void Release(const QMouseEvent& event, bool& bDragging);

} // namespace titledrag
