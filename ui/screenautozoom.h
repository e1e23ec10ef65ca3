#pragma once

#include <QWidget>

class Talvo_Log;

// Every design pixel value (laid out for 96 DPI) passes through scale: it multiplies by a
// factor stepped from the first screen's logical DPI. No screen gives 0.
int scale(int px);

// The factor step for a logical DPI: 1.0, 1.25, 1.5, 1.75 or 2.0.
double ScaleFactorForDpi(double logicalDpi);

// Receives DPI changes of the first screen and resizes the widgets placed in it by the ratio of
// the change. Nothing is placed in it, so its visible effect is the log notice.
class TLScreenAutoZoom : public QWidget
{
    Q_OBJECT
public:
    explicit TLScreenAutoZoom(QWidget* parent = nullptr);
    ~TLScreenAutoZoom() override;

    void SetLog(Talvo_Log* pLog);
    void ResizeChildren(QObject* root);

    double Scale() const { return m_dScale; }
    double Ratio() const { return m_dRatio; }

public slots:
    void ONLogicalDotsInchChanged(double dpi);

private:
    double m_dScale;
    double m_dRatio = 1.0;
    Talvo_Log* m_pLog = nullptr;
};
