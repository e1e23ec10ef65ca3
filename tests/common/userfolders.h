#pragma once

#include <QByteArray>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// The user's home, configuration and data folders inside a temporary folder for the life of the
// object; the previous environment comes back afterwards. The desktop folder exists, as on a
// desktop machine.
class UserFolders
{
public:
    UserFolders()
    {
        Set("HOME", Home());
        Set("XDG_CONFIG_HOME", Home() + "/.config");
        Set("XDG_DATA_HOME", Home() + "/.local/share");
        QDir().mkpath(Desktop());
    }
    ~UserFolders()
    {
        for (const auto& saved : m_saved) {
            if (saved.second.first)
                qputenv(saved.first, saved.second.second);
            else
                qunsetenv(saved.first);
        }
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    QString Home() const { return m_tmp.path() + "/home"; }
    QString Desktop() const { return Home() + "/Desktop"; }
    QString StartMenu() const { return Home() + "/.local/share/applications"; }
    QString Config() const { return Home() + "/.config"; }

private:
    void Set(const char* name, const QString& value)
    {
        m_saved.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
        qputenv(name, QFile::encodeName(value));
    }

    QTemporaryDir m_tmp;
    std::vector<std::pair<const char*, std::pair<bool, QByteArray>>> m_saved;
};
