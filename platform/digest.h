#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace platform {

// MD5 or SHA-256 computed by the system's own hashing service, which uses the processor's
// vector and hash instructions where it has them. Fed in pieces, finished once.
class CSystemDigest
{
public:
    enum class Algorithm { Md5, Sha256 };

    explicit CSystemDigest(Algorithm algorithm);
    ~CSystemDigest();
    CSystemDigest(const CSystemDigest&) = delete;
    CSystemDigest& operator=(const CSystemDigest&) = delete;

    // False when the system offers no such digest; callers then hash otherwise.
    bool IsValid() const;
    // True where the system's digest runs the processor's SHA instructions itself when it has
    // them: code of one's own for them gains nothing there.
    static bool UsesShaInstructionsWherePresent();
    void AddData(const char* data, qint64 length);
    // The raw digest of everything added; empty when not valid or when the system failed.
    QByteArray Result();

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace platform
