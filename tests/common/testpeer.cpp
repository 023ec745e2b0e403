#include "testpeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

TestPeer::TestPeer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

TestPeer::~TestPeer() {
    stop_ = true;
    const char wake = 1;
    (void)::write(wakeFds_[1], &wake, 1);
    thread_.join();
    for (const auto& connection : connections_) {
        if (connection->fd >= 0) {
            ::close(connection->fd);
        }
    }
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void TestPeer::run() {
    while (!stop_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard lock(mutex_);
            for (const auto& connection : connections_) {
                if (connection->fd >= 0 && !connection->endOfFile) {
                    fds.push_back({connection->fd, POLLIN, 0});
                    open.push_back(connection);
                }
            }
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0) {
            continue;
        }
        if (fds[1].revents) {
            char drain[16];
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                auto connection = std::make_shared<Connection>();
                connection->fd = fd;
                std::lock_guard lock(mutex_);
                connections_.append(connection);
                changed_.notify_all();
            }
        }
        for (size_t i = 0; i < open.size(); ++i) {
            if (!fds[i + 2].revents) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::recv(open[i]->fd, buffer, sizeof buffer, 0);
            std::lock_guard lock(mutex_);
            if (got > 0) {
                open[i]->received.append(buffer, got);
            } else {
                open[i]->endOfFile = true;
            }
            changed_.notify_all();
        }
    }
}

template <typename Pred>
bool TestPeer::waitFor(Pred pred, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
}

QByteArray TestPeer::received() const {
    std::lock_guard lock(mutex_);
    return connections_.isEmpty() ? QByteArray() : connections_.last()->received;
}

QByteArray TestPeer::receivedOn(int index) const {
    std::lock_guard lock(mutex_);
    return index < connections_.size() ? connections_[index]->received : QByteArray();
}

void TestPeer::clearReceived() {
    std::lock_guard lock(mutex_);
    for (const auto& connection : connections_) {
        connection->received.clear();
    }
}

bool TestPeer::waitForReceivedSize(qsizetype bytes, int timeoutMs) const {
    return waitFor(
        [&] { return !connections_.isEmpty() && connections_.last()->received.size() >= bytes; },
        timeoutMs);
}

bool TestPeer::waitForReceivedContaining(const QByteArray& text, int timeoutMs) const {
    return waitFor(
        [&] { return !connections_.isEmpty() && connections_.last()->received.contains(text); },
        timeoutMs);
}

int TestPeer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return int(connections_.size());
}

bool TestPeer::waitForConnections(int count, int timeoutMs) const {
    return waitFor([&] { return connections_.size() >= count; }, timeoutMs);
}

bool TestPeer::sawEndOfFile(int index) const {
    std::lock_guard lock(mutex_);
    return index < connections_.size() && connections_[index]->endOfFile;
}

bool TestPeer::waitForEndOfFile(int index, int timeoutMs) const {
    return waitFor([&] { return index < connections_.size() && connections_[index]->endOfFile; },
                   timeoutMs);
}

void TestPeer::send(const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    if (!connections_.isEmpty() && connections_.last()->fd >= 0) {
        (void)::send(connections_.last()->fd, bytes.constData(), size_t(bytes.size()),
                     MSG_NOSIGNAL);
    }
}

void TestPeer::closeNewest() {
    std::lock_guard lock(mutex_);
    if (!connections_.isEmpty() && connections_.last()->fd >= 0) {
        ::shutdown(connections_.last()->fd, SHUT_RDWR);
        ::close(connections_.last()->fd);
        connections_.last()->fd = -1;
        connections_.last()->endOfFile = true;
    }
}
