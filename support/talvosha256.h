#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <cstdint>

// SHA-256, fed in pieces. On processors with the x86 SHA instructions the blocks are hashed
// with them (several times faster than the portable code); elsewhere, and when asked for,
// QCryptographicHash does the work. Both give the same digest.
class CTalvoSha256
{
public:
    enum class Engine {
        Fastest,  // the processor's SHA instructions when it has them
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

private:
    static constexpr int kBlockBytes = 64;

    void AddToHardwareState(const unsigned char* data, qint64 length);

    bool m_hardware;
    QCryptographicHash m_portable;
    uint32_t m_state[8];
    unsigned char m_pending[kBlockBytes];
    int m_pendingBytes = 0;
    uint64_t m_totalBytes = 0;
};
