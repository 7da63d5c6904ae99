#pragma once

// A display that nothing answers to on this machine, for the tests of a front-end with no
// screen: an X display number that no server (Xvfb, Xorg) holds, neither by a socket in
// /tmp/.X11-unix (or its abstract twin) nor by a lock file, and a Wayland socket name
// that no compositor made.

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace tavorin::testing {

inline std::string absentXDisplay() {
    std::ifstream unixSockets("/proc/net/unix");
    const std::string sockets((std::istreambuf_iterator<char>(unixSockets)),
                              std::istreambuf_iterator<char>());
    for (int n = 90; n < 10000; ++n) {
        const std::string number = std::to_string(n);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        struct stat info {};
        if (::stat(socket.c_str(), &info) != 0 &&
            ::stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0 &&
            sockets.find(socket + "\n") == std::string::npos) {
            return ":" + number;
        }
    }
    return ":9999";
}

inline std::string absentWaylandDisplay() {
    return "tavorin-no-compositor";
}

} // namespace tavorin::testing
