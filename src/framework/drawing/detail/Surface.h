#pragma once

// Private to the framework: the pixels behind contexts, bitmaps and images.

#include <QImage>
#include <QRegion>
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
