#include "ui/ruzuroruzaza.h"

#include "ui/designgeometry.h"
#include "ui/fonts.h"
#include "ui/updatebtn.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

struct StateText
{
    bool bHeadline; // the headline font, else the status font
    QString strText;
    QRect designRect;
};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

std::vector<StateText> InstallSucceededTexts()
{
    return {{true, Utf8("安装成功"), QRect(187, 182, 620, 230)},
            {false, Utf8("Mirabo安装已完成。"), QRect(187, 250, 620, 270)},
            {false, Utf8("感谢您选择Mirabo！"), QRect(187, 280, 620, 300)},
            {false, Utf8("请单击“完成”退出该安装程序。"), QRect(187, 310, 620, 330)}};
}

std::vector<StateText> InstallFailedTexts(const QString& strReason)
{
    return {{true, Utf8("安装失败"), QRect(187, 182, 620, 230)},
            {false, strReason, QRect(187, 250, 620, 270)},
            {false, Utf8("可能存在网络或权限问题，"), QRect(187, 280, 620, 300)},
            {false, Utf8("或者杀毒软件拦截，"), QRect(187, 310, 620, 330)},
            {false, Utf8("请检查后重新安装。"), QRect(187, 340, 620, 360)}};
}

// The status line above the description box and the line above the progress bar.
std::vector<StateText> UpdatePageTexts(int nUpdateState, const QString& strReason)
{
    QString strStatus;
    QString strProgress = Utf8("总进度");
    switch (nUpdateState) {
    case RUZuroRuzaza::Connecting:
        strStatus = Utf8("正在连接升级服务器...");
        break;
    case RUZuroRuzaza::UpdateFound:
        strStatus = Utf8("检测到可升级的版本...");
        break;
    case RUZuroRuzaza::UpToDate:
        strStatus = Utf8("未检测到可升级版本...");
        strProgress = Utf8("已最新");
        break;
    case RUZuroRuzaza::UpdateFailed:
        strStatus = strReason + Utf8("升级失败，请重新点击升级");
        break;
    case RUZuroRuzaza::Updating:
        strStatus = Utf8("正在升级...");
        break;
    default: // InstallDeferred: the description box and the update button speak for themselves
        return {};
    }
    return {{false, strStatus, QRect(87, 132, 620, 200)}, {false, strProgress, QRect(87, 330, 620, 360)}};
}

std::vector<StateText> TextsOf(int nPageState, int nUpdateState, const QString& strReason)
{
    switch (nPageState) {
    case RUZuroRuzaza::Installing:
        return {{false, Utf8("正在下载安装文件..."), QRect(114, 193, 614, 223)}};
    case RUZuroRuzaza::InstallSucceeded:
        return InstallSucceededTexts();
    case RUZuroRuzaza::InstallFailed:
        return InstallFailedTexts(strReason);
    case RUZuroRuzaza::UpdatePage:
        return UpdatePageTexts(nUpdateState, strReason);
    default: // the install page's own widgets say everything
        return {};
    }
}

} // namespace

// The whole pass runs at every repaint, whatever region the event names.
void RUZuroRuzaza::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(ScaledRect(0, 30, 723, 432), QPixmap(QStringLiteral(":/RUZuroRuzaza/UpdateBkg.BMP")));
    painter.drawPixmap(ScaledRect(37, 43, 60, 60), QPixmap(QStringLiteral(":/RUZuroRuzaza/logo.BMP")));
    ApplyVisibilityRules();
    DrawStateTexts(painter);
}

void RUZuroRuzaza::DrawStateTexts(QPainter& painter) const
{
    const QFont statusFont = DesignFont(12, false);
    const QFont headlineFont = DesignFont(22, true);
    for (const StateText& text : TextsOf(m_nPageState, m_nUpdateState, m_strErrMsg)) {
        painter.setFont(text.bHeadline ? headlineFont : statusFont);
        const QRect& r = text.designRect;
        painter.drawText(ScaledRect(r.x(), r.y(), r.width(), r.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text.strText);
    }
}

// Each step leaves a widget alone when it already is as asked, so running the rules from the
// paint pass schedules no further paint once the widgets follow the state.
void RUZuroRuzaza::ApplyVisibilityRules()
{
    if (m_nPageState != PathPage) {
        for (QWidget* widget : InstallPageWidgets())
            widget->hide();
    }
    switch (m_nPageState) {
    case Installing:
        m_pInstallProgress->show();
        m_pStartBtn->hide();
        m_pCloseBtn->hide();
        m_pFinishBtn->hide();
        break;
    case InstallSucceeded:
    case InstallFailed:
        m_pCloseBtn->hide();
        m_pFinishBtn->show();
        m_pInstallProgress->hide();
        break;
    case UpdatePage:
        m_pFinishBtn->hide();
        ApplyUpdateStateRules();
        ShowDescriptionBox();
        break;
    default:
        break;
    }
}

void RUZuroRuzaza::ApplyUpdateStateRules()
{
    switch (m_nUpdateState) {
    case UpdateFound:
    case InstallDeferred:
        m_pUpdateBtn->show();
        break;
    case UpToDate: // an up-to-date client cannot be updated
        m_pUpdateBtn->setEnabled(false);
        break;
    case UpdateFailed: // the user may try again
        m_pUpdateBtn->show();
        m_pUpdateBtn->setEnabled(true);
        m_pCloseBtn->show();
        break;
    case Updating:
        m_pUpdateBtn->hide();
        m_pCloseBtn->hide();
        break;
    default:
        break;
    }
    HoldUpdateButtonDuringRun(); // a failure arrives before its run's worker has ended
}

namespace {

// The server's release notes are shown as they are written: text that looks like markup is not
// interpreted.
void AppendPlainParagraph(QTextEdit* edit, const QString& text)
{
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (!edit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

} // namespace

// The description waiting in m_updateFileNames moves into the box, each text once.
void RUZuroRuzaza::ShowDescriptionBox()
{
    m_pFileListEdit->show();
    PlaceFixed(m_pFileListEdit, 87, 170, 530, 150);
    m_pFileListEdit->setFont(DesignFont(11, false));
    for (const QString& strEntry : m_updateFileNames) {
        if (!m_pFileListEdit->toPlainText().contains(strEntry))
            AppendPlainParagraph(m_pFileListEdit, strEntry);
    }
    m_updateFileNames.clear();
}
