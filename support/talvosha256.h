#pragma once

#include "platform/digest.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>
#include <memory>

// SHA-256, fed in pieces. On processors with the x86 SHA instructions the blocks are hashed
// with them (several times faster than the portable code); elsewhere the system's digest does
// the work (vector code: four to five times QCryptographicHash's speed without the SHA
// instructions), and QCryptographicHash where the system has none or when asked for. All give
// the same digest.
class CTalvoSha256
{
public:
    enum class Engine {
        Fastest,  // the processor's SHA instructions when it has them, else the system's digest
        System,   // the system's digest whatever the processor
        Portable, // QCryptographicHash whatever the processor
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
