/*
 * Converts design pixels to screen pixels by a stepped factor and, separately, resizes a widget's
 * descendants by the exact, unstepped change in DPI. Each DPI notice derives the change from the
 * stored ratio, replaces that ratio, then walks the child tree.
 */
#include "ui/screenautozoom.h"

#include "support/talvolog.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr double kDesignDpi = 96.0;

double FirstScreenRatio()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? 1.0 : screens.first()->logicalDotsPerInch() / kDesignDpi;
}

} // namespace

double ScaleFactorForDpi(double logicalDpi)
{
    const double ratio = logicalDpi / kDesignDpi;
    // Bounds are exclusive upper limits: 120 DPI gives ratio 1.25 and factor 1.25, while 288 DPI
    // gives ratio 3.0 but stops at 2.0.
    if (ratio < 1.1)
        return 1.0;
    if (ratio < 1.4)
        return 1.25;
    if (ratio < 1.6)
        return 1.5;
    if (ratio < 1.8)
        return 1.75;
    return 2.0;
}

int scale(int px)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 0;
    // The cast truncates: 5 px at 120 DPI is 6.25 and becomes 6.
    return static_cast<int>(px * ScaleFactorForDpi(screens.first()->logicalDotsPerInch()));
}

TLScreenAutoZoom::TLScreenAutoZoom(QWidget* parent) : QWidget(parent), m_dScale(FirstScreenRatio())
{
    // The first DPI notice divides by this value, so it must start positive.
    if (m_dScale <= 0.0)
        m_dScale = 1.0;
}

TLScreenAutoZoom::~TLScreenAutoZoom() = default;

void TLScreenAutoZoom::SetLog(Talvo_Log* pLog)
{
    m_pLog = pLog;
}

void TLScreenAutoZoom::ONLogicalDotsInchChanged(double dpi)
{
    if (m_pLog != nullptr)
        m_pLog->Trace(0, "11111");
    if (dpi <= 0.0)
        return; // a screen that reports no DPI would leave nothing to divide by next time
    // Computed before m_dScale is overwritten: going from 96 to 144 DPI gives 1.5.
    m_dRatio = (dpi / kDesignDpi) / m_dScale;
    m_dScale = dpi / kDesignDpi;
    ResizeChildren(this);
}

void TLScreenAutoZoom::ResizeChildren(QObject* root)
{
    for (int i = 0; i < root->children().size(); ++i) {
        QWidget* child = qobject_cast<QWidget*>(root->children().at(i));
        if (child == nullptr)
            continue;
        child->resize(static_cast<int>(child->width() * m_dRatio),
                      static_cast<int>(child->height() * m_dRatio));
        ResizeChildren(child);
    }
}
