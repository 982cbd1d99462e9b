#pragma once
// The wizard's window as it opened, as wizard-child's "size" tells it.
#include <cstdio>
#include <optional>
#include <string>

#include <QRect>
#include <QSize>

struct WindowOpened {
    QRect window;    // with its frame
    QRect available; // the screen's free area
    QSize size, minimum;

    // From the child's output; nothing where it does not tell all of it.
    static std::optional<WindowOpened> Read(const std::string& output) {
        const size_t at = output.find("window ");
        int v[12];
        if (at == std::string::npos ||
            std::sscanf(output.c_str() + at,
                        "window %d %d %d %d available %d %d %d %d size %d %d minimum %d %d", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) != 12)
            return std::nullopt;
        return WindowOpened{QRect(v[0], v[1], v[2], v[3]), QRect(v[4], v[5], v[6], v[7]), QSize(v[8], v[9]),
                            QSize(v[10], v[11])};
    }
};
