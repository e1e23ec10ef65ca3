// A client that notes where it was started and with which arguments: "started.txt" in its
// working folder gets that folder and then one argument a line, UTF-8. With the argument
// "--wait" it then stays until it is ended (two minutes at most).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QFile record(QStringLiteral("started.txt"));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    record.write((QStringList{QDir::currentPath()} + arguments).join(QLatin1Char('\n')).toUtf8());
    record.close();
    if (arguments.contains(QStringLiteral("--wait")))
        QThread::sleep(120);
    return 0;
}
