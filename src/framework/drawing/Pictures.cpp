#include "framework/drawing/Pictures.h"

#include <QGuiApplication>
#include <future>
#include <map>
#include <mutex>

#include "framework/drawing/detail/PictureStore.h"
#include "framework/drawing/detail/Resource.h"
#include "util/crash/SignalStack.h"

namespace {

// Picture `id` of the set for `scale`, its pixels marked as `scale` to a
// logical pixel; a picture missing from the 2x set comes from the 1x one.
QImage Decode(UINT id, int scale) {
    if (scale > 1) {
        if (const std::optional<std::string> bytes = FindResourceBytes("PNG", id, scale)) {
            QImage picture = framework::DecodePicture(bytes->data(), bytes->size());
            if (!picture.isNull()) {
                picture.setDevicePixelRatio(scale);
                return picture;
            }
        }
    }
    const std::optional<std::string> bytes = FindResourceBytes("PNG", id);
    return bytes ? framework::DecodePicture(bytes->data(), bytes->size()) : QImage();
}

// Decoded pictures by id, all of one set; the worker's are promised before it
// starts. The worker's future is kept so that the process waits for it at exit;
// its promises hold their pictures as long as it is kept.
struct Store {
    std::mutex mutex;
    int scale = 0;  // chosen at the first picture
    std::map<UINT, std::shared_future<QImage>> pictures;
    std::future<void> worker;
    bool preloaded = false;
};

Store& TheStore() {
    static Store store;
    return store;
}

// With the store locked.
int ScaleOf(Store& store) {
    if (store.scale == 0) {
        const qreal highest = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
        store.scale = highest > 1.0 ? 2 : 1;
    }
    return store.scale;
}

}  // namespace

namespace framework {

QImage DecodePicture(const void* bytes, std::size_t size) {
    QImage decoded;
    if (!decoded.loadFromData(static_cast<const uchar*>(bytes), static_cast<int>(size))) {
        return QImage();
    }
    return decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
}

int PictureScale() {
    Store& store = TheStore();
    const std::lock_guard lock(store.mutex);
    return ScaleOf(store);
}

void PreloadPictures() {
    Store& store = TheStore();
    const std::lock_guard lock(store.mutex);
    if (store.preloaded) return;
    store.preloaded = true;
    std::map<UINT, std::promise<QImage>> promised;
    for (UINT id : FindResourceIds("PNG")) {
        if (store.pictures.contains(id)) continue;
        store.pictures[id] = promised[id].get_future().share();
    }
    store.worker = std::async(std::launch::async, [promised = std::move(promised),
                                                   scale = ScaleOf(store)]() mutable {
        const ThreadSignalStack signalStack;
        for (auto& [id, promise] : promised) promise.set_value(Decode(id, scale));
    });
}

void ReleasePictures() {
    Store& store = TheStore();
    const std::lock_guard lock(store.mutex);
    // The worker fulfils its promises without the lock; its future, taken,
    // lets go of them.
    if (store.worker.valid()) store.worker.get();
    store.pictures.clear();
    ReturnResourcePages();
}

QImage Picture(UINT id) {
    Store& store = TheStore();
    std::shared_future<QImage> picture;
    {
        const std::lock_guard lock(store.mutex);
        auto found = store.pictures.find(id);
        if (found == store.pictures.end()) {
            std::promise<QImage> decoded;
            decoded.set_value(Decode(id, ScaleOf(store)));
            found = store.pictures.emplace(id, decoded.get_future().share()).first;
        }
        picture = found->second;
    }
    return picture.get();
}

}  // namespace framework
