#pragma once
// Servers on 127.0.0.1 that play the far side of HTTP exchanges in tests: an
// httplib server, a raw server that records request heads, a SOCKS5 proxy and
// a tinyproxy child process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing_http {

// Port 0 lets the kernel pick a free port, which port_of then reads back. The result is -1 when
// bind or listen fails.
inline int listen_local(int backlog = 16) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the port the kernel assigned through getsockname and converts it from network byte order.
inline int port_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

inline int connect_local(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A port with nothing listening on it (bound, then released).
inline int free_port() {
    int fd = listen_local();
    int port = port_of(fd);
    ::close(fd);
    return port;
}

// Returns false on end of stream or a receive error, even after some bytes have already been read
// into buf.
inline bool read_exact(int fd, void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// MSG_NOSIGNAL makes a write to a closed peer return an error here instead of raising SIGPIPE,
// which would kill the test process.
inline bool write_all(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0) return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Waits for an incoming connection, giving up now and then to look at stop.
inline int accept_until(int listen_fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{listen_fd, POLLIN, 0};
        // The 50 ms poll limits how long a destructor waits after it sets stop.
        if (::poll(&p, 1, 50) > 0) return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

// An httplib server on a free port of 127.0.0.1, running until destroyed.
class LocalHttpServer {
public:
    httplib::Server server;

    void start() {
        // Headers and body go out in separate writes; without this, Nagle and
        // delayed acknowledgements add 40 ms to many exchanges.
        server.set_tcp_nodelay(true);
        // Binding before listening gives the port right away. The loop after the thread starts
        // keeps tests from connecting before the server is running.
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, so the join that follows does not block forever.
    ~LocalHttpServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int port_ = 0;
    std::thread thread_;
};

// Records the raw head of every request and answers each with one fixed
// response, so tests can see exactly which bytes a client sent.
class RawServer {
public:
    explicit RawServer(std::string response =
                           "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
        : response_(std::move(response)) {
        fd_ = listen_local();
        port_ = port_of(fd_);
        thread_ = std::thread([this] { run(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::vector<std::string> heads() {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    std::string last_head() {
        std::lock_guard lock(mutex_);
        return heads_.empty() ? std::string() : heads_.back();
    }

private:
    // Reads until the blank line that ends the head. A 2 s silence, end of stream or an error
    // stops it early, and whatever arrived is still recorded. Any body bytes received in the same
    // recv stay in the stored head. Connections are handled strictly one after another.
    void run() {
        while (!stop_) {
            int c = accept_until(fd_, stop_);
            if (c < 0) continue;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd p{c, POLLIN, 0};
                if (::poll(&p, 1, 2000) <= 0) break;
                ssize_t got = ::recv(c, buf, sizeof buf, 0);
                if (got <= 0) break;
                head.append(buf, static_cast<std::size_t>(got));
            }
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(head);
            }
            // Shutting down the write side after the fixed response lets the client see end of
            // stream before the socket closes.
            write_all(c, response_.data(), response_.size());
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }

    std::string response_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> heads_;
};

// A SOCKS5 proxy that asks for user name and password (RFC 1929) when given
// them, and connects every requested address to one local target port, so a
// host name that resolves nowhere proves that the proxy did the resolving.
class Socks5Server {
public:
    Socks5Server(int target_port, std::string user, std::string password)
        : target_port_(target_port), user_(std::move(user)), password_(std::move(password)) {
        fd_ = listen_local();
        port_ = port_of(fd_);
        thread_ = std::thread([this] { run(); });
    }
    ~Socks5Server() {
        stop_ = true;
        thread_.join();
        for (auto& t : relays_) t.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string requested_host() {
        std::lock_guard lock(mutex_);
        return requested_host_;
    }
    std::string seen_credentials() {
        std::lock_guard lock(mutex_);
        return seen_credentials_;
    }
    int accepted() const { return accepted_; }

private:
    // Each accepted client gets its own thread, so a long relay does not hold up new connections.
    // accepted_ counts handshakes that fail as well.
    void run() {
        while (!stop_) {
            int c = accept_until(fd_, stop_);
            if (c < 0) continue;
            ++accepted_;
            relays_.emplace_back([this, c] {
                serve(c);
                ::close(c);
            });
        }
    }

    // Greeting: version 5 and a method count. The server picks method 2 (user name and password)
    // when a user is configured, otherwise method 0. A client that does not offer that method gets
    // 0xFF, meaning no acceptable method.
    void serve(int c) {
        unsigned char hello[2];
        if (!read_exact(c, hello, 2) || hello[0] != 5) return;
        std::vector<unsigned char> methods(hello[1]);
        if (!read_exact(c, methods.data(), methods.size())) return;
        const bool want_auth = !user_.empty();
        const unsigned char method = want_auth ? 2 : 0;
        if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
            unsigned char no[2] = {5, 0xFF};
            write_all(c, no, 2);
            return;
        }
        unsigned char pick[2] = {5, method};
        write_all(c, pick, 2);
        // The credentials are recorded before they are compared, so seen_credentials shows even
        // wrong ones. A mismatch answers status 1 and ends the session.
        if (want_auth) {
            unsigned char ver_len[2];
            if (!read_exact(c, ver_len, 2)) return;
            std::string user(ver_len[1], '\0');
            if (!read_exact(c, user.data(), user.size())) return;
            unsigned char plen;
            if (!read_exact(c, &plen, 1)) return;
            std::string pass(plen, '\0');
            if (!read_exact(c, pass.data(), pass.size())) return;
            {
                std::lock_guard lock(mutex_);
                seen_credentials_ = user + ":" + pass;
            }
            const bool ok = user == user_ && pass == password_;
            unsigned char status[2] = {1, static_cast<unsigned char>(ok ? 0 : 1)};
            write_all(c, status, 2);
            if (!ok) return;
        }
        unsigned char req[4];
        // Only CONNECT (command 1) is accepted. The address is either a domain name (type 3),
        // which is kept unresolved, or IPv4 (type 1). Any other type, such as IPv6, ends the
        // session.
        if (!read_exact(c, req, 4) || req[1] != 1) return;
        std::string host;
        if (req[3] == 3) {
            unsigned char len;
            if (!read_exact(c, &len, 1)) return;
            host.resize(len);
            if (!read_exact(c, host.data(), len)) return;
        } else if (req[3] == 1) {
            unsigned char ip[4];
            if (!read_exact(c, ip, 4)) return;
            host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
                   std::to_string(ip[3]);
        } else {
            return;
        }
        // The requested port is read and then ignored, because every request goes to target_port_.
        unsigned char port[2];
        if (!read_exact(c, port, 2)) return;
        {
            std::lock_guard lock(mutex_);
            requested_host_ = host;
        }
        int up = connect_local(target_port_);
        unsigned char reply[10] = {5, static_cast<unsigned char>(up < 0 ? 5 : 0), 0, 1, 127, 0, 0, 1, 0, 0};
        write_all(c, reply, sizeof reply);
        if (up < 0) return;
        relay(c, up);
        ::close(up);
    }

    // Copies whichever side is readable to the other one. The session ends when either side closes
    // or fails, or when stop_ is set, which it checks at least every 50 ms so the destructor's
    // joins finish.
    void relay(int a, int b) {
        char buf[16384];
        while (!stop_) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t got = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (got <= 0 || !write_all(i == 0 ? b : a, buf, static_cast<std::size_t>(got))) return;
            }
        }
    }

    int target_port_;
    std::string user_;
    std::string password_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> relays_;
    std::mutex mutex_;
    std::string requested_host_;
    std::string seen_credentials_;
};

// tinyproxy in the foreground on a free port with basic authentication.
class Tinyproxy {
public:
    static bool available() { return ::access("/usr/bin/tinyproxy", X_OK) == 0; }

    // Basic authentication is configured only when a user name is given. Both the log and the
    // config go into dir.
    Tinyproxy(const std::filesystem::path& dir, const std::string& user, const std::string& password) {
        port_ = free_port();
        const auto conf = dir / "tinyproxy.conf";
        std::ofstream out(conf);
        out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
            << "Allow 127.0.0.1\nDisableViaHeader Yes\nLogLevel Critical\n"
            << "LogFile \"" << (dir / "tinyproxy.log").string() << "\"\n";
        if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
        out.close();
        pid_ = ::fork();
        // In the child, _exit(127) ends the process if exec fails, without running the parent's
        // copied destructors.
        if (pid_ == 0) {
            ::execl("/usr/bin/tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts connections.
        for (int i = 0; i < 500; ++i) {
            int fd = connect_local(port_);
            if (fd >= 0) {
                ::close(fd);
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Tinyproxy() {
        // waitpid reaps the child so no zombie remains after the test.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

}  // namespace orvane::testing_http
