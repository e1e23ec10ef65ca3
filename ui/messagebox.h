#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class TLUpdateBtn;
struct MessageBoxKind;

// The program's question and notice window. Its object name selects its kind, which decides
// the buttons shown, where the message goes and what the buttons answer:
//   "changeInstallPath"  a notice about the chosen path: confirm 6, close icon 2
//   "UpdateSucceed"      the success notice (framed): confirm and close icon 0
//   "isQuitDialog"       the quit question: yes 1, no and close icon 2
//   "TipInstall"         the install question, no close icon: yes 1, no 2
// A close requested by the window system ends the process with exit code 0.
class TLMessageBox : public QDialog
{
    Q_OBJECT
public:
    explicit TLMessageBox(QWidget* parent);
    ~TLMessageBox() override;

    // Drawn at the next paint.
    void SetMessage(QString strMessage);
    QString Message() const { return m_strMessage; }

    // What callers give a box of a kind before running it: its window flags and its fixed size
    // in real pixels. Unknown kinds get the frameless flags and an empty size.
    static Qt::WindowFlags FlagsForKind(const QString& strKind);
    static QSize SizeForKind(const QString& strKind);
    // The callers' protocol in one call: a box of the kind showing the message, run modally.
    static int Ask(const QString& strKind, const QString& strMessage);

    QLabel* TitleBar() const { return m_pTitleBar; }
    QLabel* TitleLabel() const { return m_pTitleLabel; }
    QPushButton* CloseIconBtn() const { return m_pCloseIconBtn; }

public slots:
    void OnCloseDlg();
    void OnQuitDlg();
    void OnCancel();
    void OnQuitDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape answers nothing: a box is answered by its buttons (or ends with the window).
    void reject() override {}

private:
    void CreateWidgets();
    void LayOutTitleStrip();
    void SetRoundedCornerMask();
    // Buttons, close icon and background of the current kind; a no-op once they are in place.
    void ApplyKindLayout(const MessageBoxKind& kind);

    QLabel* m_pTitleBar = nullptr;
    QLabel* m_pTitleLabel = nullptr;
    QPushButton* m_pCloseIconBtn = nullptr;
    TLUpdateBtn* m_pConfirmBtn = nullptr;
    TLUpdateBtn* m_pQuitBtn = nullptr;
    TLUpdateBtn* m_pCancelBtn = nullptr;
    bool m_bDragging = false;
    QPoint m_dragOffset;
    QString m_strMessage;
};
