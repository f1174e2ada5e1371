// What the picture window tests share: their main, the failure line, the window's
// screenshot kept in a folder and checked to be neither black nor one flat colour, and
// the frame wait that comes before it.
#pragma once

#include "widgets/video/video_view.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

namespace lunor::test {

inline constexpr int kVideoWaitMs = 60'000;

inline int fail(const QString &what)
{
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(what));
    return 1;
}

// Mean and standard deviation of the grey levels (0..1) of every pixel.
inline std::pair<double, double> meanAndDeviation(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, squares = 0;
    const double n = double(grey.width()) * grey.height();
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            const double v = line[x] / 255.0;
            sum += v;
            squares += v * v;
        }
    }
    const double mean = n > 0 ? sum / n : 0;
    return {mean, std::sqrt(std::max(0.0, squares / std::max(1.0, n) - mean * mean))};
}

// Waits for 25 more frames of `video`, then saves the window's picture as `dir`/`name`
// and checks it. `note` is added to the log line.
inline bool shootPicture(QQuickWindow &window, VideoView &video, const QString &dir, const QString &name,
                         const QString &note, QString *why)
{
    const int from = video.framesDrawn();
    if (!QTest::qWaitFor([&] { return video.framesDrawn() >= from + 25; }, kVideoWaitMs)) {
        *why = QStringLiteral("%1: no frames were drawn").arg(name);
        return false;
    }
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    const QImage image = window.grabWindow();
    const bool saved = image.save(path);
    const auto [mean, deviation] = meanAndDeviation(image);
    std::fprintf(stderr, "screenshot %s: %s, %dx%d, mean %.3f, deviation %.3f%s\n", qPrintable(path),
                 saved ? "saved" : "not saved", image.width(), image.height(), mean, deviation, qPrintable(note));
    if (!saved || mean < 0.03 || deviation < 0.03) {
        *why = QStringLiteral("%1: the picture is empty or flat").arg(name);
        return false;
    }
    return true;
}

// A window host's main: the OpenGL scene graph (the video needs it), the application,
// the C numeric locale libmpv needs, then `run` with the screenshot folder (argv[1]).
inline int runVideoHost(int argc, char **argv, const char *name, const std::function<int(const QString &)> &run)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live-tests"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2)
        return fail(QStringLiteral("usage: %1 SCREENSHOT_DIR").arg(QLatin1String(name)));
    return run(QString::fromLocal8Bit(argv[1]));
}

} // namespace lunor::test
