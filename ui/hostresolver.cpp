/*
 * Holds one replaceable resolver for the whole process, under a mutex because workers fetch it
 * while another thread may replace it.
 */
#include "ui/hostresolver.h"

#include "platform/socket.h"

#include <mutex>
#include <string>

namespace {

std::mutex g_mutex;
HostResolver g_replacement;

bool ResolveWithThePlatform(const QByteArray& host, QByteArray* ip)
{
    if (!platform::StartSocketLibrary())
        return false;
    std::string dotted;
    if (!platform::ResolveIPv4(host.toStdString(), dotted))
        return false;
    *ip = QByteArray::fromStdString(dotted);
    return true;
}

} // namespace

HostResolver CurrentHostResolver()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Returned by value, so the lookup runs after the lock is released and a slow one does not
    // block UseHostResolver.
    return g_replacement ? g_replacement : HostResolver(&ResolveWithThePlatform);
}

void UseHostResolver(HostResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_replacement = std::move(resolver);
}
