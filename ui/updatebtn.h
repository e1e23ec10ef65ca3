#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

// The push button of the dialogs. It behaves as a standard push button but paints a picture
// and a caption over itself, chosen by its object name at each paint.
class TLUpdateBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TLUpdateBtn(QWidget* parent);
    ~TLUpdateBtn() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The look that an object name selects. A name of no look gives a null picture path: the
// button keeps the standard rendering.
struct TLUpdateBtnLook
{
    QString strPicture; // compiled-in resource
    QString strCaption; // empty: the picture carries its text
    QColor captionColour;
};
TLUpdateBtnLook UpdateBtnLookFor(const QString& strObjectName);
