/*
 * Finds this process's sockets by walking /proc/self/fd, keeps those connected to the wanted peers
 * and port, and asks the kernel how long each has received nothing. The smallest figure is the
 * answer, so one active connection is enough to show that data still arrives. On other systems the
 * function returns nothing.
 */
#include "cloud/network/connection_activity.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace connectionactivity {

#ifdef Q_OS_LINUX

namespace {

bool peerMatches(int descriptor, const QList<QHostAddress>& peers, quint16 port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // This fails for sockets without a peer, such as listening ones, which therefore never match.
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    quint16 peerPort = 0;
    if (address.ss_family == AF_INET) peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    else if (address.ss_family == AF_INET6) peerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    else return false;
    if (peerPort != port) return false;
    const QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    for (const QHostAddress& wanted : peers)
        if (peer.isEqual(wanted, QHostAddress::ConvertV4MappedToIPv4)) return true;
    return false;
}

std::optional<qint64> sinceData(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // A connected socket that is not TCP, such as UDP to the same port, can pass the peer check
    // but is refused here.
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    return qint64(info.tcpi_last_data_recv);
}

}  // namespace

std::optional<qint64> millisecondsSinceData(const QList<QHostAddress>& peers, quint16 port)
{
    if (peers.isEmpty()) return std::nullopt;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return std::nullopt;
    std::optional<qint64> least;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor opened for this listing
        // itself.
        if (end == entry->d_name || *end != '\0' || descriptor == dirfd(folder)) continue;
        struct stat status {};
        if (fstat(int(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode)) continue;
        if (!peerMatches(int(descriptor), peers, port)) continue;
        const std::optional<qint64> since = sinceData(int(descriptor));
        // With connections silent for 8000 ms and 300 ms the result is 300.
        if (since && (!least || *since < *least)) least = since;
    }
    closedir(folder);
    return least;
}

#else

std::optional<qint64> millisecondsSinceData(const QList<QHostAddress>&, quint16) { return std::nullopt; }

#endif

}  // namespace connectionactivity
