#include "ui/updatebtn.h"

#include "ui/resources.h"

#include <QPainter>
#include <QPixmap>

namespace {

struct LookRow
{
    const char* objectName;
    const char* picture;
    const char* caption; // UTF-8, null when the picture carries the text
    Qt::GlobalColor colour;
};

constexpr char kConfirmFace[] = ":/RUZuroRuzaza/BKConfirm.bmp";
constexpr char kCancelFace[] = ":/RUZuroRuzaza/BKCancle.bmp";

// Tried in this order; the first exact match wins.
const LookRow kLooks[] = {
    {"update", kConfirmFace, "升级", Qt::white},
    {"startdownload", kConfirmFace, "开始安装", Qt::white},
    {"finished", kConfirmFace, "完成", Qt::white},
    {"close", kCancelFace, "关闭", Qt::black},
    {"exit", kCancelFace, "退出", Qt::black},
    {"confirm", kConfirmFace, "确定", Qt::white},
    {"quitdlg", ":/RUZuroRuzaza/MessageYes.BMP", nullptr, Qt::white},
    {"cancel", ":/RUZuroRuzaza/MessageNo.BMP", nullptr, Qt::white},
    {"SeclectInstallPath", kCancelFace, "更改", Qt::black},
};

} // namespace

TLUpdateBtnLook UpdateBtnLookFor(const QString& strObjectName)
{
    for (const LookRow& row : kLooks) {
        if (strObjectName == QLatin1String(row.objectName)) {
            return {QLatin1String(row.picture),
                    row.caption != nullptr ? QString::fromUtf8(row.caption) : QString(),
                    QColor(row.colour)};
        }
    }
    return {};
}

TLUpdateBtn::TLUpdateBtn(QWidget* parent) : QPushButton(parent)
{
    EnsureResourcesLoaded();
}

TLUpdateBtn::~TLUpdateBtn() = default;

// The picture hides the standard rendering, with its hover, pressed, focus and disabled states.
void TLUpdateBtn::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    const TLUpdateBtnLook look = UpdateBtnLookFor(objectName());
    if (look.strPicture.isEmpty())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(look.strPicture)); // QPixmap caches the decoded file
    if (look.strCaption.isEmpty())
        return;
    painter.setPen(look.captionColour);
    painter.drawText(rect(), Qt::AlignCenter, look.strCaption);
}
