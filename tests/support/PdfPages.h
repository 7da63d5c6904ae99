#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// The PDF checks that hold one writer's file against Qt's engine: the tools' output, and the
// pages as pdftoppm renders them, compared pixel by pixel.

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

inline ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    return run;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One page as pdftoppm renders it in grey at 144 dots per inch, one byte a pixel: at 72 a
// line half a point lower can land on the same row of pixels.
struct Image {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

inline QVector<Image> renderPages(const QString& pdf, const QString& prefix) {
    QVector<Image> pages;
    if (runTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"), pdf, prefix})
            .exitCode != 0) {
        return pages;
    }
    const QFileInfo info(prefix);
    QStringList files =
        QDir(info.path())
            .entryList({info.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(QDir(info.path()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray data = file.readAll();
        // "P5\n<width> <height>\n255\n" then the pixels.
        const QList<QByteArray> head = data.left(64).split('\n');
        if (head.size() < 4 || head[0] != "P5") {
            return {};
        }
        const QList<QByteArray> size = head[1].split(' ');
        Image image;
        image.width = size.value(0).toInt();
        image.height = size.value(1).toInt();
        const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
        image.pixels = data.mid(start);
        if (image.pixels.size() != qsizetype(image.width) * image.height) {
            return {};
        }
        pages.push_back(image);
    }
    return pages;
}

// How far two renderings of a page are apart. A pixel counts as different when its grey
// differs by more than a faint antialiasing step; a block of 8 by 8 pixels sums every
// difference in it, so that a glyph drawn elsewhere, or left out, shows as one large block.
struct Difference {
    double differingShare = 0.0;
    int largestBlock = 0;
};

inline Difference compare(const Image& a, const Image& b) {
    constexpr int kFaint = 8;
    constexpr int kBlock = 8;
    Difference result;
    qint64 differing = 0;
    for (int by = 0; by < a.height; by += kBlock) {
        for (int bx = 0; bx < a.width; bx += kBlock) {
            int block = 0;
            for (int y = by; y < std::min(a.height, by + kBlock); ++y) {
                for (int x = bx; x < std::min(a.width, bx + kBlock); ++x) {
                    const qsizetype at = qsizetype(y) * a.width + x;
                    const int d = std::abs(int(quint8(a.pixels[at])) - int(quint8(b.pixels[at])));
                    block += d;
                    differing += d > kFaint ? 1 : 0;
                }
            }
            result.largestBlock = std::max(result.largestBlock, block);
        }
    }
    result.differingShare = double(differing) / (double(a.width) * a.height);
    return result;
}

// What pdfinfo tells of a file, less the time it was made.
inline QString infoWithoutDate(const QString& pdf) {
    QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}).out);
    static const QRegularExpression made(
        QStringLiteral("(CreationDate|File size|ModDate):[^\n]*\n"));
    info.remove(made);
    return info;
}
