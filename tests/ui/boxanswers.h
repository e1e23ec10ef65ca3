#pragma once

#include "ui/messagebox.h"

#include <QApplication>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Answers every message box that opens while the object lives with the button named for the
// box's kind ("confirm", "quitdlg" or "cancel"), and remembers each box's kind and message. A box
// of a kind without an answer is only remembered and stays open.
class BoxAnswers
{
public:
    explicit BoxAnswers(QMap<QString, QString> buttonByKind) : m_buttonByKind(std::move(buttonByKind))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }
    QStringList Kinds() const { return m_kinds; }
    QStringList Messages() const { return m_messages; }

private:
    void Poll()
    {
        auto* box = qobject_cast<TLMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box == m_pUnanswered)
            return;
        m_kinds << box->objectName();
        m_messages << box->Message();
        auto* button = box->findChild<QPushButton*>(m_buttonByKind.value(box->objectName()));
        if (button == nullptr || m_buttonByKind.value(box->objectName()).isEmpty()) {
            m_pUnanswered = box;
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton); // the box hides at once
    }

    QMap<QString, QString> m_buttonByKind;
    QTimer m_timer;
    QStringList m_kinds;
    QStringList m_messages;
    TLMessageBox* m_pUnanswered = nullptr;
};
