#pragma once

// Private to the framework: the pixels behind contexts, bitmaps and images.

#include <QImage>
#include <QRegion>
#include <cmath>
#include <optional>

#include "framework/drawing/DC.h"

struct CBitmap::Impl {
    QImage pixels;
};

struct CDC::Impl {
    // Where drawing lands; not owned.
    QImage* target = nullptr;
    // The part of the target drawing may touch, in logical pixels; none: all.
    std::optional<QRegion> clip;
};

namespace framework {

// The device pixels of `width` x `height` logical ones at `ratio`.
inline QSize DevicePixels(int width, int height, qreal ratio) {
    return QSize(static_cast<int>(std::ceil(width * ratio)),
                 static_cast<int>(std::ceil(height * ratio)));
}

}  // namespace framework
