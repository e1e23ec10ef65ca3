#include "ui/messagebox.h"

#include "platform/processend.h"

#include "ui/closeicon.h"
#include "ui/designgeometry.h"
#include "ui/fonts.h"
#include "ui/resources.h"
#include "ui/roundedmask.h"
#include "ui/screenautozoom.h"
#include "ui/titledrag.h"
#include "ui/updatebtn.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>

#include <cstdlib>

// What a kind shows. Design pixels; the width of every box is 355.
struct MessageBoxKind
{
    const char* name;
    bool bFramed;      // the window system adds its own title bar
    int nHeight;
    bool bQuestion;    // the yes and no buttons instead of the single confirm button
    bool bCloseIcon;
    QRect messageRect;
    const char* windowTitle; // UTF-8; the caption a framed box shows above its strip
};

namespace {

constexpr int kBoxWidth = 355;
const char kBackgroundSheet[] = "QDialog{background-color:#E8ECF1}";

const MessageBoxKind kKinds[] = {
    {"changeInstallPath", false, 144, false, true, QRect(129, 52, 169, 72), "提示"},
    {"UpdateSucceed", true, 144, false, true, QRect(129, 52, 169, 72), "升级成功"},
    {"isQuitDialog", false, 169, true, true, QRect(85, 59, 199, 72), "提示"},
    {"TipInstall", false, 169, true, false, QRect(85, 59, 199, 72), "提示"},
};

// Exact, case-sensitive; null for a name of no kind.
const MessageBoxKind* FindKind(const QString& strName)
{
    for (const MessageBoxKind& kind : kKinds) {
        if (strName == QLatin1String(kind.name))
            return &kind;
    }
    return nullptr;
}

void SetPaletteColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

TLMessageBox::TLMessageBox(QWidget* parent) : QDialog(parent)
{
    EnsureResourcesLoaded();
    EnsureChineseFontSubstitution();
    CreateWidgets();
    UseWindowFont(this);
    connect(m_pConfirmBtn, &QPushButton::clicked, this, &TLMessageBox::OnCloseDlg);
    connect(m_pQuitBtn, &QPushButton::clicked, this, &TLMessageBox::OnQuitDlg);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &TLMessageBox::OnCancel);
    connect(m_pCloseIconBtn, &QPushButton::clicked, this, &TLMessageBox::OnQuitDialog);
    LayOutTitleStrip();
    // The kind's buttons are in place as soon as the kind is known, before the first paint.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& strName) {
        if (const MessageBoxKind* kind = FindKind(strName))
            ApplyKindLayout(*kind);
    });
}

TLMessageBox::~TLMessageBox() = default; // the child widgets go with the box

void TLMessageBox::CreateWidgets()
{
    m_pTitleBar = new QLabel(this);
    m_pTitleLabel = new QLabel(this);
    m_pConfirmBtn = new TLUpdateBtn(this);
    m_pConfirmBtn->setObjectName(QStringLiteral("confirm"));
    m_pCloseIconBtn = new QPushButton(this);
    m_pQuitBtn = new TLUpdateBtn(this);
    m_pQuitBtn->setObjectName(QStringLiteral("quitdlg"));
    m_pCancelBtn = new TLUpdateBtn(this);
    m_pCancelBtn->setObjectName(QStringLiteral("cancel"));
}

// The strip is wider than any box; the box clips it to its own width.
void TLMessageBox::LayOutTitleStrip()
{
    SetPaletteColour(m_pTitleBar, QPalette::Window, QColor(QStringLiteral("#383F50")));
    m_pTitleBar->setAutoFillBackground(true);
    PlaceFixed(m_pTitleBar, 0, 0, 723, 25);

    SetPaletteColour(m_pTitleLabel, QPalette::WindowText, Qt::white);
    m_pTitleLabel->setText(QStringLiteral("提示"));
    m_pTitleLabel->setFont(WindowFont());
    PlaceFixed(m_pTitleLabel, 20, 7, 200, 16); // inside the strip, as the main dialog's title

    SetCloseIcon(m_pCloseIconBtn);
    PlaceFixed(m_pCloseIconBtn, 330, 5, 15, 15);
}

void TLMessageBox::SetMessage(QString strMessage)
{
    m_strMessage = std::move(strMessage);
    update();
}

Qt::WindowFlags TLMessageBox::FlagsForKind(const QString& strKind)
{
    const Qt::WindowFlags framed = Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const MessageBoxKind* kind = FindKind(strKind);
    return kind != nullptr && kind->bFramed ? framed : framed | Qt::FramelessWindowHint;
}

QSize TLMessageBox::SizeForKind(const QString& strKind)
{
    const MessageBoxKind* kind = FindKind(strKind);
    return kind != nullptr ? QSize(scale(kBoxWidth), scale(kind->nHeight)) : QSize();
}

int TLMessageBox::Ask(const QString& strKind, const QString& strMessage)
{
    TLMessageBox box(nullptr);
    box.setWindowFlags(FlagsForKind(strKind));
    box.setFixedSize(SizeForKind(strKind));
    box.setObjectName(strKind);
    box.SetMessage(strMessage);
    return box.exec();
}

void TLMessageBox::OnCloseDlg()
{
    if (objectName() == QLatin1String("changeInstallPath"))
        done(6);
    else if (objectName() == QLatin1String("UpdateSucceed"))
        done(0);
    else
        platform::EndProcess(0); // no caller shows the confirm button of another kind
}

void TLMessageBox::OnQuitDlg()
{
    done(1);
}

void TLMessageBox::OnCancel()
{
    done(2);
}

void TLMessageBox::OnQuitDialog()
{
    done(objectName() == QLatin1String("UpdateSucceed") ? 0 : 2);
}

// Only a close asked for by the window system arrives here: done() closes without this event.
void TLMessageBox::closeEvent(QCloseEvent* /*event*/)
{
    platform::EndProcess(0);
}

void TLMessageBox::paintEvent(QPaintEvent* /*event*/)
{
    ApplyRoundedCornerMask(this, 4.0);
    const MessageBoxKind* kind = FindKind(objectName());
    if (kind == nullptr)
        return;
    ApplyKindLayout(*kind);
    QPainter painter(this);
    painter.setFont(DesignFont(11, false));
    const QRect& r = kind->messageRect;
    painter.drawText(ScaledRect(r.x(), r.y(), r.width(), r.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_strMessage);
}

// Each step leaves a widget alone when it already is as asked, so repeating it from the paint
// pass schedules no further paint.
void TLMessageBox::ApplyKindLayout(const MessageBoxKind& kind)
{
    m_pConfirmBtn->setVisible(!kind.bQuestion);
    m_pQuitBtn->setVisible(kind.bQuestion);
    m_pCancelBtn->setVisible(kind.bQuestion);
    m_pCloseIconBtn->setVisible(kind.bCloseIcon);
    // Without one the window system would caption the box with the program's name.
    const QString title = QString::fromUtf8(kind.windowTitle);
    if (windowTitle() != title)
        setWindowTitle(title);
    if (styleSheet() != QLatin1String(kBackgroundSheet))
        setStyleSheet(QLatin1String(kBackgroundSheet));
    if (kind.bQuestion) {
        PlaceFixed(m_pQuitBtn, 157, 123, 85, 25);
        PlaceFixed(m_pCancelBtn, 247, 123, 85, 25);
    } else {
        PlaceFixed(m_pConfirmBtn, 137, 106, 68, 25);
    }
}

void TLMessageBox::mousePressEvent(QMouseEvent* event)
{
    if (titledrag::Press(*this, m_pTitleBar->geometry(), *event, m_bDragging, m_dragOffset))
        QDialog::mousePressEvent(event);
}

void TLMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    titledrag::Move(*this, *event, m_bDragging, m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void TLMessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    titledrag::Release(*event, m_bDragging);
}
