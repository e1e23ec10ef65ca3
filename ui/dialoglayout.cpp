#include "ui/ruzuroruzaza.h"

#include "ui/screenautozoom.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>
#include <QPalette>

void RUZuroRuzaza::InitLayout()
{
    QPalette stripPalette = m_pTitleBar->palette();
    stripPalette.setColor(QPalette::Window, QColor(QStringLiteral("#383F50")));
    m_pTitleBar->setPalette(stripPalette);
    m_pTitleBar->setAutoFillBackground(true);
    m_pTitleBar->setFixedSize(scale(723), scale(30));
    m_pTitleBar->move(0, 0);

    QPalette titlePalette = m_pTitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_pTitleLabel->setPalette(titlePalette);
    m_pTitleLabel->move(scale(20), scale(10));

    m_hWnd = winId();

    QBitmap mask(size());
    mask.clear();
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(mask.rect(), 2.0, 2.0, Qt::AbsoluteSize);
    painter.end();
    setMask(mask);
}
