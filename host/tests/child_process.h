// A program the tests start and end themselves (a WebDAV server, the fake Google), and what
// they need around it: a free loopback port, a wait until it answers.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

struct Child {
  pid_t pid = -1;
  std::string firstLine;  // of its standard output, when asked for

  // READ_LINE: keep the first line of its output; QUIET: its error output goes nowhere.
  Child(const std::vector<std::string>& argv, bool readLine, bool quiet = false) {
    int out[2] = {-1, -1};
    if (readLine && ::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      if (quiet) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
      }
      if (readLine) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    if (!readLine) return;
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') firstLine.push_back(c);
    ::close(out[0]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
  ~Child() { stop(); }
};

// A port nobody listens on at this moment.
inline int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Whether something accepts connections on the port within about ten seconds.
inline bool waitForPort(int port) {
  for (int i = 0; i < 200; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
