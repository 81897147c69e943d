// A small HTTP peer on 127.0.0.1 for the network tests, written on plain
// sockets so that it shares nothing with the client under test. It reads one
// request per connection (headers and a Content-Length body), keeps its raw
// bytes, and answers with what the test gives, or stays silent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui::testing {

class LoopbackServer {
public:
    // Respond gets the raw request and returns the raw answer; nullptr keeps
    // every connection open and silent until the server stops.
    explicit LoopbackServer(std::function<std::string(const std::string&)> Respond,
                            int Backlog = 16)
        : FRespond(std::move(Respond)) {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(FListen, Backlog) != 0)
            std::abort();
        socklen_t len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        FStop = true;
        FThread.join();
        for (int fd : FOpen) close(fd);
        close(FListen);
    }

    uint16_t Port() const { return FPort; }
    std::vector<std::string> Requests() {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    // The requests once Count have arrived. A server that never answers
    // may read a request after the client gave up on it: the client's
    // time-out says nothing about when this thread ran.
    std::vector<std::string> RequestsOnceThere(size_t Count) {
        for (int waited = 0; waited < 60 * 1000; waited += 10) {
            {
                std::lock_guard lock(FMutex);
                if (FRequests.size() >= Count) return FRequests;
            }
            usleep(10 * 1000);
        }
        return Requests();
    }

    // The body of a raw request (after the blank line).
    static std::string BodyOf(const std::string& Request) {
        const size_t end = Request.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : Request.substr(end + 4);
    }

private:
    static bool Wait(int fd, std::atomic<bool>& Stop) {
        pollfd p{fd, POLLIN, 0};
        while (!Stop) {
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    void Serve() {
        while (Wait(FListen, FStop)) {
            const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request = ReadRequest(fd);
            {
                std::lock_guard lock(FMutex);
                FRequests.push_back(request);
            }
            if (!FRespond) {
                FOpen.push_back(fd);
                continue;
            }
            const std::string answer = FRespond(request);
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            shutdown(fd, SHUT_WR);
            close(fd);
        }
    }

    std::string ReadRequest(int fd) {
        std::string in;
        char buf[4096];
        size_t need = std::string::npos;
        while (need == std::string::npos || in.size() < need) {
            if (!Wait(fd, FStop)) break;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            const size_t end = in.find("\r\n\r\n");
            if (need == std::string::npos && end != std::string::npos) {
                size_t length = 0;
                std::string head = in.substr(0, end);
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const size_t at = head.find("\r\ncontent-length:");
                if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
                need = end + 4 + length;
            }
        }
        return in;
    }

    std::function<std::string(const std::string&)> FRespond;
    int FListen = -1;
    uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FMutex;
    std::vector<std::string> FRequests;
    std::vector<int> FOpen;
};

// A listener that never accepts, with its queue already full: the kernel
// drops further connection requests, so a client's connect just waits.
class FullListener {
public:
    FullListener() {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(FListen, 0);
        socklen_t len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        // Fill the queue; each filler's handshake completes without accept.
        for (int i = 0; i < 2; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            FFillers.push_back(fd);
        }
        // The handshakes complete in the kernel's own time (later on a busy
        // machine): wait until the listener's queue holds more than its
        // backlog, so that the client's request is surely dropped.
        for (int waited = 0; !QueueFull(); waited += 10) {
            if (waited >= 60 * 1000) std::abort();
            usleep(10 * 1000);
        }
    }
    ~FullListener() {
        for (int fd : FFillers) close(fd);
        close(FListen);
    }
    uint16_t Port() const { return FPort; }

private:
    // For a listening socket the kernel reports the queue's length and its
    // limit in these two fields.
    bool QueueFull() const {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (getsockopt(FListen, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) std::abort();
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    int FListen = -1;
    uint16_t FPort = 0;
    std::vector<int> FFillers;
};

inline std::string HttpAnswer(const std::string& Body, const std::string& Status = "200 OK") {
    return "HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
}

}  // namespace ui::testing
