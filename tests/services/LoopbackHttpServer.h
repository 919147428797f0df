#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace servicetest
{
// A scripted HTTP server on 127.0.0.1 and a free port, for the tests only. Each
// connection gets its own thread; the script decides what to answer for the
// request path, and may stall or drip until the server is stopped. Request paths
// are logged. At most maxConnections are served; further ones are closed at once.
class LoopbackHttpServer
{
public:
    class Connection
    {
    public:
        Connection (LoopbackHttpServer& serverToUse, int socketToUse) : server (serverToUse), socket (socketToUse) {}

        // False once the client has gone or the server stops.
        bool send (const std::string& bytes)
        {
            size_t sent = 0;

            while (sent < bytes.size())
            {
                const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

                if (n <= 0)
                    return false;

                sent += (size_t) n;
            }

            return true;
        }

        void respond (int status, const std::string& body, const std::string& extraHeaders = {})
        {
            send ("HTTP/1.1 " + std::to_string (status) + " Scripted\r\nContent-Length: " + std::to_string (body.size())
                  + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body);
        }

        // Holds the connection open, sending nothing, until the server stops.
        void stall() { server.waitForStop (std::chrono::hours (1)); }

        // True when the server is stopping; otherwise waits the given time first.
        bool pause (std::chrono::milliseconds time) { return server.waitForStop (time); }

    private:
        LoopbackHttpServer& server;
        int socket;
    };

    using Script = std::function<void (const std::string& path, Connection&)>;

    static constexpr int maxConnections = 16;

    explicit LoopbackHttpServer (Script scriptToRun) : script (std::move (scriptToRun))
    {
        listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 8);

        socklen_t length = sizeof (address);
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);

        acceptor = std::thread ([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            stopping = true;

            for (int s : sockets)
                ::shutdown (s, SHUT_RDWR);
        }

        changed.notify_all();
        ::shutdown (listener, SHUT_RDWR);
        acceptor.join();

        for (auto& worker : workers)
            worker.join();

        ::close (listener);
    }

    std::string baseAddress() const { return "http://127.0.0.1:" + std::to_string (port); }

    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return requestPaths;
    }

    // Waits until n requests have arrived (bounded far beyond any expected wait).
    bool waitForRequests (size_t n)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (60), [&] { return requestPaths.size() >= n; });
    }

private:
    bool waitForStop (std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, time, [this] { return stopping; });
    }

    void acceptLoop()
    {
        for (;;)
        {
            const int s = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (s < 0)
                return;

            std::lock_guard<std::mutex> guard (lock);

            if (stopping || (int) workers.size() >= maxConnections)
            {
                ::close (s);

                if (stopping)
                    return;

                continue;
            }

            sockets.push_back (s);
            workers.emplace_back ([this, s] { serve (s); });
        }
    }

    void serve (int s)
    {
        // The request head, up to its blank line (bounded).
        std::string head;
        char buffer[1024];

        while (head.find ("\r\n\r\n") == std::string::npos && head.size() < 16384)
        {
            const auto n = ::recv (s, buffer, sizeof (buffer), 0);

            if (n <= 0)
                break;

            head.append (buffer, (size_t) n);
        }

        const auto firstSpace = head.find (' ');
        const auto secondSpace = head.find (' ', firstSpace + 1);

        if (firstSpace != std::string::npos && secondSpace != std::string::npos)
        {
            const auto path = head.substr (firstSpace + 1, secondSpace - firstSpace - 1);

            {
                std::lock_guard<std::mutex> guard (lock);
                requestPaths.push_back (path);
            }

            changed.notify_all();
            Connection connection (*this, s);
            script (path, connection);
        }

        std::lock_guard<std::mutex> guard (lock);
        ::shutdown (s, SHUT_RDWR);
        std::erase (sockets, s);
        ::close (s);
    }

    Script script;
    int listener = -1;
    int port = 0;

    mutable std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;
    std::vector<std::string> requestPaths;
    std::vector<int> sockets;
    std::vector<std::thread> workers;
    std::thread acceptor;
};
}
