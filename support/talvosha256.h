#pragma once

#include "platform/digest.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <memory>

// SHA-256, fed in pieces. The system's digest does the work: vector code, three to four times
// QCryptographicHash's speed on a processor without the x86 SHA instructions, and where it has
// them and the system's digest does not run them itself, our own code for them (ten times the
// portable code). QCryptographicHash where the system has no digest, or when asked for. All
// give the same digest.
class CTalvoSha256
{
public:
    enum class Engine {
        Fastest,  // the system's digest, or our code for the processor's SHA instructions
        System,   // the system's digest whatever the processor
        Portable, // QCryptographicHash whatever the processor
        OwnInstructions, // our code for the SHA instructions when the processor has them, else Portable
    };

    explicit CTalvoSha256(Engine engine = Engine::Fastest);

    void AddData(const char* data, qint64 length);
    void AddData(const QByteArray& data) { AddData(data.constData(), data.size()); }
    // The 32 raw bytes of the digest of everything added; call once.
    QByteArray Result();

    // Whether this processor runs the hardware path.
    static bool HasProcessorSupport();
    bool UsesProcessorInstructions() const { return m_hardware; }
    bool UsesSystemDigest() const { return m_pSystem != nullptr; }

private:
    static constexpr int kBlockBytes = 64;

    void AddToHardwareState(const unsigned char* data, qint64 length);

    bool m_hardware;
    std::unique_ptr<platform::CSystemDigest> m_pSystem; // null unless it does the work
    QCryptographicHash m_portable;
    uint32_t m_state[8];
    unsigned char m_pending[kBlockBytes];
    int m_pendingBytes = 0;
    uint64_t m_totalBytes = 0;
};
