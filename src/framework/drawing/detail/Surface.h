#pragma once

// Private to the framework: the pixels behind contexts, bitmaps and images.

#include <QImage>

#include "framework/drawing/DC.h"

struct CBitmap::Impl {
    QImage pixels;
};

struct CDC::Impl {
    // Where drawing lands; not owned.
    QImage* target = nullptr;
};
