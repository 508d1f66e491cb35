/*
 * Answers whether a default route exists by dumping the kernel's routes over a short-lived netlink
 * socket, and watches for changes on a second, long-lived one. start() binds that socket to the
 * kernel's event groups and hands it to a thread, which calls back after each batch. The callback
 * carries no answer, so the receiver asks current() again. stop() wakes the thread through an
 * eventfd and joins it; mutex_ guards the handover of the thread and wakeFd_ between the two.
 */
#include "platform/net/NetlinkReachabilityBackend.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

// Whether the main table holds a default route of the family (a route to everything, with somewhere to send it).
bool hasDefaultRoute(int family) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // NLM_F_DUMP asks for the whole table rather than one lookup, so the filtering happens in the
    // loop below.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = static_cast<unsigned char>(family);
    bool found = false;
    if (::send(fd, &request, request.header.nlmsg_len, 0) >= 0) {
        alignas(nlmsghdr) char buffer[16384];
        bool done = false;
        while (!done) {
            ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
            if (size <= 0)
                break;
            // NLMSG_NEXT also subtracts the message's aligned length from size, so size is what
            // remains of this datagram.
            for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, static_cast<size_t>(size));
                 message = NLMSG_NEXT(message, size)) {
                // The dump may span several datagrams. NLMSG_DONE ends it; the socket blocks, so
                // another recv() after that would wait for data that never comes.
                if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                if (message->nlmsg_type != RTM_NEWROUTE)
                    continue;
                auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
                if (route->rtm_dst_len == 0 && route->rtm_table == RT_TABLE_MAIN && route->rtm_type == RTN_UNICAST)
                    found = true;
            }
        }
    }
    ::close(fd);
    return found;
}

} // namespace

NetlinkReachabilityBackend::~NetlinkReachabilityBackend() {
    stop();
}

ReachabilityFlags NetlinkReachabilityBackend::current() {
    return ReachabilityFlags{hasDefaultRoute(AF_INET) || hasDefaultRoute(AF_INET6), false};
}

void NetlinkReachabilityBackend::start(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    // A second start() while the thread exists is ignored, and its callback is dropped.
    if (thread_.joinable())
        return;
    int events = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (events < 0 || ::bind(events, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        fnd::Log::error("net", "Network changes cannot be watched: no netlink route socket");
        if (events >= 0)
            ::close(events);
        return;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    // The descriptors are captured by value, so the thread runs without mutex_. It owns and closes
    // events, while stop() owns wake.
    thread_ = std::thread([events, wake = wakeFd_, changed = std::move(changed)] {
        char buffer[8192];
        for (;;) {
            // Rebuilt on each pass so that revents is zero when poll() is interrupted; the loop
            // then simply polls again.
            pollfd entries[2] = {{events, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 && errno != EINTR)
                break;
            if (entries[1].revents)
                break;
            if (!(entries[0].revents & POLLIN))
                continue;
            // One report per batch of events; an overrun (ENOBUFS) is a change too.
            while (::recv(events, buffer, sizeof buffer, MSG_DONTWAIT) > 0 || errno == ENOBUFS) {
            }
            changed();
        }
        ::close(events);
    });
}

void NetlinkReachabilityBackend::stop() {
    std::thread thread;
    int wake;
    {
        std::lock_guard lock(mutex_);
        // Moving the thread out under the lock leaves an empty one behind, so a repeated stop()
        // returns early.
        thread = std::move(thread_);
        wake = wakeFd_;
        wakeFd_ = -1;
    }
    if (!thread.joinable())
        return;
    // An eventfd takes an 8-byte value and keeps it until read, so the wake-up is not lost if the
    // thread has not reached poll() yet.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake, &one, sizeof one);
    // Joined without mutex_ held. wake is closed only afterwards, as the thread polls it until it
    // ends.
    thread.join();
    ::close(wake);
}

} // namespace net
