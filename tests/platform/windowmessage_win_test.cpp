// The progress message on Windows: SendMessageW to the window's handle, received by the widget's
// nativeEvent with a real MSG on the GUI thread while the sender waits.
#include "engine/talvoupdateimp.h"
#include "platform/windowmessage.h"

#include "common/testsupport.h"

#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <windows.h>

namespace {

// Takes one kind of message, notes what it carried and on which thread it came, and answers it
// with a number the sender can recognise.
class MessageWindow : public QWidget
{
public:
    std::atomic<unsigned> m_nMessage{0};
    std::atomic<quintptr> m_nWParam{0};
    std::atomic<quintptr> m_nHwnd{0};
    std::atomic<bool> m_bOnGuiThread{false};
    std::atomic<bool> m_bSenderWaited{false};
    // Points to a flag of the test that the worker sets once its send has returned. Null means
    // there is no worker to watch, and m_bSenderWaited then becomes true.
    std::atomic<bool>* m_pSenderReturned = nullptr;

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override
    {
        platform::WindowMessage msg;
        // False hands the message on to Qt's own handling, which a shown window needs for
        // everything but the progress message.
        if (!platform::ReadWindowMessage(eventType, message, &msg) || msg.message != WM_DOWNLOADPROGRESS)
            return false;
        // The same fields as the system's own structure.
        const MSG* native = static_cast<const MSG*>(message);
        if (native->message != msg.message || native->wParam != msg.wParam)
            return false;
        QThread::msleep(50); // a sender that did not wait would run ahead meanwhile
        // Read only after the sleep: a sender that did not block would have set the flag by now.
        m_bSenderWaited = m_pSenderReturned == nullptr || !m_pSenderReturned->load();
        m_bOnGuiThread = QThread::currentThread() == thread();
        m_nHwnd = msg.hwnd;
        m_nWParam = msg.wParam;
        m_nMessage = msg.message;
        *result = 77;
        // True tells Qt that the message is dealt with and that *result is its answer, which is
        // how 77 gets back to the sender.
        return true;
    }
};

} // namespace

TEST(WindowMessageOnWindows, AWorkersProgressReachesNativeEventWhileTheSenderWaits)
{
    MessageWindow window;
    window.show();
    // winId creates the native window if there is none yet, so the handle is real from here on.
    const quintptr hwnd = static_cast<quintptr>(window.winId());
    ASSERT_TRUE(::IsWindow(reinterpret_cast<HWND>(hwnd)));
    std::atomic<bool> senderReturned{false};
    std::atomic<long> answer{0};
    // Set before the worker starts, so the handler cannot run without it.
    window.m_pSenderReturned = &senderReturned;

    std::unique_ptr<QThread> worker(QThread::create([&] {
        answer = platform::SendWindowMessage(hwnd, WM_DOWNLOADPROGRESS, 4096, 0);
        senderReturned = true;
    }));
    worker->start();
    // The message is delivered only while this thread takes messages. A bare worker->wait() here
    // would hang, with each thread waiting for the other.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return senderReturned.load(); }, 10000));
    worker->wait();
    EXPECT_EQ(window.m_nMessage, unsigned(WM_DOWNLOADPROGRESS));
    EXPECT_EQ(window.m_nWParam, quintptr(4096));
    EXPECT_EQ(window.m_nHwnd, hwnd);
    EXPECT_TRUE(window.m_bOnGuiThread);
    EXPECT_TRUE(window.m_bSenderWaited);
    EXPECT_EQ(answer, 77) << "the sender gets the window's answer";
}

TEST(WindowMessageOnWindows, TheEnginesProgressGoesToItsMainWindow)
{
    MessageWindow window;
    window.show();
    CTalvoUpdateImp engine;
    engine.InitInstall("1", "http://127.0.0.1", window.winId());
    // The function is static, so the window given to InitInstall has to be kept where it can be
    // found without the engine object.
    CTalvoUpdateImp::ReportDownloadProgress(17); // from the GUI thread: handled before it returns
    EXPECT_EQ(window.m_nWParam, quintptr(17));
}

TEST(WindowMessageOnWindows, NoWindowNoAnswer)
{
    EXPECT_EQ(platform::SendWindowMessage(0, WM_DOWNLOADPROGRESS, 1, 0), 0);
    platform::WindowMessage msg;
    // The pointer passed as the message is no MSG, so the event type must be checked before
    // anything is read through it.
    EXPECT_FALSE(platform::ReadWindowMessage("xcb_generic_event_t", &msg, &msg));
}
