#pragma once
// Records what would have been opened instead of opening it.

#include <QList>
#include <QUrl>

#include "platform/gui/linklabel.h"

namespace vodrel {

class RecordingUrlOpener : public UrlOpener {
public:
    bool Open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

}  // namespace vodrel
