#include "ui/ruzuroruzaza.h"

#include "ui/titledrag.h"

#include <QLabel>
#include <QMouseEvent>

// The window has no native frame: it moves when its title strip is dragged.

void RUZuroRuzaza::mousePressEvent(QMouseEvent* event)
{
    // A press below the strip is neither recorded nor passed on.
    if (titledrag::Press(*this, m_pTitleBar->geometry(), *event, m_bDragging, m_dragOffset))
        QDialog::mousePressEvent(event);
}

void RUZuroRuzaza::mouseMoveEvent(QMouseEvent* event)
{
    titledrag::Move(*this, *event, m_bDragging, m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void RUZuroRuzaza::mouseReleaseEvent(QMouseEvent* event)
{
    titledrag::Release(*event, m_bDragging);
}
