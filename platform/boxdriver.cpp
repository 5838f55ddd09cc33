/*
 * Loads the box library at run time, looks up its twelve entry points by name, and wraps them in a
 * driver that forwards each call unchanged. When the library will not open or any entry point is
 * missing, the handle is released and a driver that answers as an absent box is returned instead,
 * so callers always get a usable driver. The loaded driver owns the library handle and remembers
 * whether Open was called, so that it can close the box before unloading.
 */
#include "platform/boxdriver.h"

#include <dlfcn.h>

#include <QFile>
#include <QtGlobal>

#include "platform/phbox.h"

namespace vodrel {

namespace {

// The answers of a box that is not there: no lines, the ringing probe says "no box",
// nothing to read, no recording can start.
class AbsentBoxDriver final : public BoxDriver {
public:
    int32_t Open() override { return 0; }
    int32_t Close() override { return 0; }
    int32_t GetLineCount() override { return 0; }
    int32_t IsOffHook(int32_t) override { return 0; }
    int32_t ReadDtmf(int32_t, char*) override { return 0; }
    int32_t ReadCallerId(int32_t, char*) override { return 0; }
    // A refused recording, so callers never wait on a recording that cannot exist.
    int32_t StartRecord(int32_t, const char*, int32_t) override { return -1; }
    int32_t StopRecord(int32_t) override { return 0; }
    int32_t RecordStatus(int32_t) override { return 0; }
    int32_t IsLineCut(int32_t) override { return 0; }
    int32_t IsRinging(int32_t) override { return -1; }
    int32_t SetDeviceType(int32_t) override { return 0; }
};

// Each pointer has exactly the type of the matching declaration in phbox.h, so a call through it
// uses the declared signature. All stay null until Resolve fills them.
struct PhboxFunctions {
    decltype(&PhboxOpen) open = nullptr;
    decltype(&PhboxClose) close = nullptr;
    decltype(&PhboxGetLineCount) getLineCount = nullptr;
    decltype(&PhboxIsOffHook) isOffHook = nullptr;
    decltype(&PhboxReadDtmf) readDtmf = nullptr;
    decltype(&PhboxReadCallerId) readCallerId = nullptr;
    decltype(&PhboxStartRecord) startRecord = nullptr;
    decltype(&PhboxStopRecord) stopRecord = nullptr;
    decltype(&PhboxRecordStatus) recordStatus = nullptr;
    decltype(&PhboxIsLineCut) isLineCut = nullptr;
    decltype(&PhboxIsRinging) isRinging = nullptr;
    decltype(&PhboxSetDeviceType) setDeviceType = nullptr;
};

class LoadedBoxDriver final : public BoxDriver {
public:
    LoadedBoxDriver(void* handle, const PhboxFunctions& f) : handle_(handle), f_(f) {}

    ~LoadedBoxDriver() override {
        // The library may run threads of its own between Open and Close; unmapping its
        // code under them would crash, so a driver dropped without Close is closed here.
        if (open_) {
            f_.close();
        }
        dlclose(handle_);
    }

    int32_t Open() override {
        // Set before the library's open runs, so the destructor closes the box whenever Open was
        // called without a later Close, whatever open returned.
        open_ = true;
        return f_.open();
    }
    int32_t Close() override {
        open_ = false;
        return f_.close();
    }
    int32_t GetLineCount() override { return f_.getLineCount(); }
    int32_t IsOffHook(int32_t line) override { return f_.isOffHook(line); }
    int32_t ReadDtmf(int32_t line, char* buffer16) override { return f_.readDtmf(line, buffer16); }
    int32_t ReadCallerId(int32_t line, char* buffer16) override {
        return f_.readCallerId(line, buffer16);
    }
    int32_t StartRecord(int32_t line, const char* path, int32_t maxLength) override {
        return f_.startRecord(line, path, maxLength);
    }
    int32_t StopRecord(int32_t line) override { return f_.stopRecord(line); }
    int32_t RecordStatus(int32_t line) override { return f_.recordStatus(line); }
    int32_t IsLineCut(int32_t line) override { return f_.isLineCut(line); }
    int32_t IsRinging(int32_t line) override { return f_.isRinging(line); }
    int32_t SetDeviceType(int32_t mode) override { return f_.setDeviceType(mode); }

private:
    void* handle_;
    PhboxFunctions f_;
    bool open_ = false;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& target) {
    // dlsym returns an untyped pointer; it is cast to the declared function type of `target`.
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (target == nullptr) {
        qWarning("Box driver: %s not found in libphbox.so", name);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<BoxDriver> LoadBoxDriver(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/libphbox.so"));
    // RTLD_NOW makes the library's own dependencies resolve at load time, so a missing one fails
    // here rather than at some later call. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror may give nothing, so the warning falls back to the path that was tried.
        const char* reason = dlerror();
        qWarning("Box driver: %s", reason != nullptr ? reason : path.constData());
        return std::make_unique<AbsentBoxDriver>();
    }
    PhboxFunctions f;
    // The && chain stops at the first missing function, so only that one is logged and the rest
    // stay null.
    const bool complete = Resolve(handle, "PhboxOpen", f.open) &&
                          Resolve(handle, "PhboxClose", f.close) &&
                          Resolve(handle, "PhboxGetLineCount", f.getLineCount) &&
                          Resolve(handle, "PhboxIsOffHook", f.isOffHook) &&
                          Resolve(handle, "PhboxReadDtmf", f.readDtmf) &&
                          Resolve(handle, "PhboxReadCallerId", f.readCallerId) &&
                          Resolve(handle, "PhboxStartRecord", f.startRecord) &&
                          Resolve(handle, "PhboxStopRecord", f.stopRecord) &&
                          Resolve(handle, "PhboxRecordStatus", f.recordStatus) &&
                          Resolve(handle, "PhboxIsLineCut", f.isLineCut) &&
                          Resolve(handle, "PhboxIsRinging", f.isRinging) &&
                          Resolve(handle, "PhboxSetDeviceType", f.setDeviceType);
    if (!complete) {
        // No library stays mapped behind the absent driver.
        dlclose(handle);
        return std::make_unique<AbsentBoxDriver>();
    }
    return std::make_unique<LoadedBoxDriver>(handle, f);
}

bool IsLoadedBoxDriver(const BoxDriver& driver) {
    // True only for the driver built from a fully resolved library.
    return dynamic_cast<const LoadedBoxDriver*>(&driver) != nullptr;
}

}  // namespace vodrel
