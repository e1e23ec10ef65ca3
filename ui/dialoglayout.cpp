/*
 * Lays out the dialog for the mode in m_bUpdateMode: the title strip and caption first, then the
 * update or the install page, then the buttons and the rounded mask. Positions are design pixels
 * that the placing functions scale. What is hidden here is a starting state; ApplyVisibilityRules
 * changes it later as the page state moves on. InitEngine passes on the window handle taken here,
 * so the layout has to come before it.
 */
#include "ui/ruzuroruzaza.h"

#include "ui/closeicon.h"
#include "ui/designgeometry.h"
#include "ui/fonts.h"
#include "ui/roundedmask.h"
#include "ui/screenautozoom.h"
#include "ui/updatebtn.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The widget's palette can be read but not changed in place, so a copy is altered and set back;
// the other colour roles stay as they were.
void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void SetLabel(QLabel* label, const QString& text, const QFont& font)
{
    label->setText(text);
    label->setFont(font);
}

} // namespace

void RUZuroRuzaza::InitLayout()
{
    UseWindowFont(this);
    SetCloseIcon(m_pCloseIconBtn);
    PlaceFixed(m_pCloseIconBtn, 698, 7, 15, 15);

    SetPaletteColour(m_pTitleBar, QPalette::Window, QColor(QStringLiteral("#383F50")));
    // A child widget does not paint its Window colour unless auto fill is on; without it the
    // dialog's background would show through the strip.
    m_pTitleBar->setAutoFillBackground(true);
    PlaceFixed(m_pTitleBar, 0, 0, 723, 30);

    SetPaletteColour(m_pTitleLabel, QPalette::WindowText, Qt::white);
    m_pTitleLabel->setFont(WindowFont());
    // A size of its own: left to fit its text, the label would take the line height of whatever
    // font the text falls back to and could reach below the strip, where white is invisible.
    PlaceFixed(m_pTitleLabel, 20, 10, 300, 18);

    m_hWnd = winId(); // creates the native window, so that the engine can address it

    SetLabel(m_pCaptionLabel, QString::fromLocal8Bit(m_strCaption.c_str()), DesignFont(22, true));
    Place(m_pCaptionLabel, 107, 50);

    if (m_bUpdateMode)
        LayOutUpdatePage();
    else
        LayOutInstallPage();
    LayOutButtons();
    SetRoundedCornerMask();
}

void RUZuroRuzaza::LayOutUpdatePage()
{
    PlaceFixed(m_pUpdateProgress, 87, 365, 530, 30);
    m_pInstallProgress->hide();
    for (QWidget* widget : InstallPageWidgets())
        widget->hide();
}

void RUZuroRuzaza::LayOutInstallPage()
{
    const QFont textFont = DesignFont(12, false);
    PlaceFixed(m_pInstallProgress, 114, 238, 500, 30);
    // Stays hidden until the page state becomes Installing, when ApplyVisibilityRules shows it.
    m_pInstallProgress->hide();
    m_pUpdateProgress->hide();

    SetLabel(m_pInstallTipLabel, QString::fromLocal8Bit(m_strInstallTip.c_str()), textFont);
    PlaceFixed(m_pInstallTipLabel, 87, 115, 533, 68);
    SetLabel(m_pPathLabel, QString::fromLocal8Bit(m_strPathTip.c_str()), textFont);
    PlaceFixed(m_pPathLabel, 87, 188, 213, 32);
    m_pPathEdit->setText(m_strInstallPath);
    PlaceFixed(m_pPathEdit, 87, 224, 460, 30);
    PlaceFixed(m_pSelectPathBtn, 555, 226, 90, 25);

    // Whole gigabytes, rounded down: 1.9 GB free gives 1, and a drive that cannot be queried gives
    // 0. Must come before RebuildSpaceLine, which reads the member.
    m_strFreeSpace = QString::number(GetDiskFreeGB(DriveRoot(m_strInstallPath)));
    m_pSpaceLabel->setFont(textFont);
    RebuildSpaceLine();
    PlaceFixed(m_pSpaceLabel, 87, 260, 513, 30);
    SetLabel(m_pShortcutLabel, QString::fromLocal8Bit(m_strShortcutTip.c_str()), textFont);
    PlaceFixed(m_pShortcutLabel, 87, 310, 513, 30);
    m_pShortcutEdit->setText(QStringLiteral("Mirabo"));
    PlaceFixed(m_pShortcutEdit, 87, 345, 460, 30);

    m_pFileListEdit->hide();
}

// The start and update buttons share one place, as do the close/exit and finish buttons.
void RUZuroRuzaza::LayOutButtons()
{
    if (m_bUpdateMode) {
        m_pCloseBtn->setObjectName(QStringLiteral("close"));
        m_pUpdateBtn->show();
        m_pStartBtn->hide();
        PlaceFixed(m_pUpdateBtn, 489, 416, 90, 25);
        m_pUpdateBtn->setEnabled(false); // until the update check reports
    } else {
        m_pCloseBtn->setObjectName(QStringLiteral("exit"));
        m_pStartBtn->show();
        m_pUpdateBtn->hide();
        PlaceFixed(m_pStartBtn, 489, 416, 90, 25);
    }
    PlaceFixed(m_pCloseBtn, 599, 416, 90, 25);
    PlaceFixed(m_pFinishBtn, 599, 416, 90, 25);
    // ApplyVisibilityRules swaps the two when an install has succeeded or failed: it hides the
    // close button and shows this one in the same place.
    m_pFinishBtn->hide();
}

// Slightly rounded corners.
void RUZuroRuzaza::SetRoundedCornerMask()
{
    ApplyRoundedCornerMask(this, 2.0);
}

// The paint pass hides this group on every page but PathPage. A widget added to the install page
// belongs in this list too, or it would stay visible over the later pages.
std::vector<QWidget*> RUZuroRuzaza::InstallPageWidgets() const
{
    return {m_pInstallTipLabel, m_pPathLabel,     m_pPathEdit,     m_pSelectPathBtn,
            m_pSpaceLabel,      m_pShortcutLabel, m_pShortcutEdit};
}

// The two figures carry separate unit texts, so m_strFreeSpace has to hold gigabytes, as
// GetDiskFreeGB returns them.
QString RUZuroRuzaza::SpaceLineText() const
{
    return m_strNeedSpaceTip + m_strNeedSpace + m_strMB + QStringLiteral("     ") + m_strFreeSpaceTip +
           m_strFreeSpace + m_strGB;
}

// To be called after a change to one of the texts in the line; the label holds a finished string
// and does not follow the members.
void RUZuroRuzaza::RebuildSpaceLine()
{
    m_pSpaceLabel->setText(SpaceLineText());
}
