#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class TLScreenAutoZoom;
class Talvo_Log;

// The program's only main window: the install page in install mode, the update page in update
// mode.
class RUZuroRuzaza : public QDialog
{
    Q_OBJECT
public:
    explicit RUZuroRuzaza(QWidget* parent = nullptr);
    ~RUZuroRuzaza() override;

    void SetAppDir(const QString& strAppDir);
    void SetClientDir(const QString& strClientDir);
    void SetUpdateMode(bool bUpdateMode);

    // The layout step, then the engine's initialisation.
    void InitDialog();
    void InitLayout();
    void InitEngine();

    QString AppDir() const { return m_strAppDir; }
    QString ClientDir() const { return m_strClientDir; }
    bool IsUpdateMode() const { return m_bUpdateMode; }
    QLabel* TitleLabel() const { return m_pTitleLabel; }
    QLabel* TitleBar() const { return m_pTitleBar; }
    TLScreenAutoZoom* ScreenZoom() const { return m_pScreenZoom; }

private:
    WId m_hWnd = 0;
    Talvo_Log* m_pLog = nullptr;
    TLScreenAutoZoom* m_pScreenZoom = nullptr;
    bool m_bUpdateMode = false;
    QString m_strAppDir;
    QString m_strClientDir;

    QLabel* m_pTitleBar = nullptr;
    QLabel* m_pTitleLabel = nullptr;
};
