#pragma once

#include <QThread>

class CTalvoUpdateImp;

// Each worker runs one engine operation on its own thread and ends; the operation reports
// through the engine's signals. The engine is borrowed.
class CEngineThread : public QThread
{
    Q_OBJECT
public:
    explicit CEngineThread(QObject* parent = nullptr) : QThread(parent) {}
    void SetUpdateImp(CTalvoUpdateImp* pUpdateImp) { m_pUpdateImp = pUpdateImp; }
    void SetUpdateMode(bool bUpdateMode) { m_bUpdateMode = bUpdateMode; }

protected:
    CTalvoUpdateImp* m_pUpdateImp = nullptr;
    bool m_bUpdateMode = false;
};

// The update run in update mode, the install run otherwise.
class CQThread : public CEngineThread
{
    Q_OBJECT
public:
    explicit CQThread(QObject* parent = nullptr) : CEngineThread(parent) {}

protected:
    void run() override;
};

// The update check; nothing outside update mode.
class CQThreadCheckUpdate : public CEngineThread
{
    Q_OBJECT
public:
    CQThreadCheckUpdate() : CEngineThread(nullptr) {}

protected:
    void run() override;
};

// The query for the space an installation needs; the mode plays no part.
class CQThreadCalNeedSpace : public CEngineThread
{
    Q_OBJECT
public:
    CQThreadCalNeedSpace() : CEngineThread(nullptr) {}

protected:
    void run() override;
};
