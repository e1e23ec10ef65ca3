#pragma once

#include <QThread>

class CTalvoUpdateImp;

// Each worker runs one engine operation on its own thread and ends; the operation reports
// through the engine's signals. The engine is borrowed.

// The update run in update mode, the install run otherwise.
class CQThread : public QThread
{
    Q_OBJECT
public:
    explicit CQThread(QObject* parent = nullptr);
    void SetUpdateImp(CTalvoUpdateImp* pUpdateImp) { m_pUpdateImp = pUpdateImp; }
    void SetUpdateMode(bool bUpdateMode) { m_bUpdateMode = bUpdateMode; }

protected:
    void run() override;

private:
    CTalvoUpdateImp* m_pUpdateImp = nullptr;
    bool m_bUpdateMode = false;
};

// The update check; nothing outside update mode.
class CQThreadCheckUpdate : public QThread
{
    Q_OBJECT
public:
    CQThreadCheckUpdate();
    void SetUpdateImp(CTalvoUpdateImp* pUpdateImp) { m_pUpdateImp = pUpdateImp; }
    void SetUpdateMode(bool bUpdateMode) { m_bUpdateMode = bUpdateMode; }

protected:
    void run() override;

private:
    CTalvoUpdateImp* m_pUpdateImp = nullptr;
    bool m_bUpdateMode = false;
};

// The query for the space an installation needs.
class CQThreadCalNeedSpace : public QThread
{
    Q_OBJECT
public:
    CQThreadCalNeedSpace();
    void SetUpdateImp(CTalvoUpdateImp* pUpdateImp) { m_pUpdateImp = pUpdateImp; }

protected:
    void run() override;

private:
    CTalvoUpdateImp* m_pUpdateImp = nullptr;
};
